// Decoded pictures kept for the layers that load the same file again.
//
// The cache holds weak references only: a picture lives exactly as long as some layer shows it,
// and is freed with its last user. A file's key names where it was found in a way that changes
// when its bytes can: a pack entry by its place in the entry table (packs do not change while
// the game runs), a loose file by its path, size and modification time. Memory files and files
// handed over by the compiler can be rewritten under the same name, so they are not cached.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "graphics/cg_buffer.h"
#include "storage/data_file.h"

namespace nv {

struct CachedPicture {
    std::shared_ptr<CgBuffer> pixels;
    bool alpha_flag = false;
    std::shared_ptr<GifFrameList> gif_frames;
};

class PictureCache {
public:
    // The key of a found file, or "" when the file's source is not cached.
    static std::string key_of(const FileRequest& request);

    // The picture decoded from `key`, when some layer still shows it.
    bool find(const std::string& key, CachedPicture& out);
    // Remembers a freshly decoded picture (forgetting pictures no layer shows any more).
    void keep(const std::string& key, const CachedPicture& picture);

private:
    struct Entry {
        std::weak_ptr<CgBuffer> pixels;
        bool alpha_flag = false;
        bool has_gif_frames = false;
        std::weak_ptr<GifFrameList> gif_frames;
    };
    void drop_expired();

    std::unordered_map<std::string, Entry> entries_;
    std::size_t keeps_since_sweep_ = 0;
};

}  // namespace nv
