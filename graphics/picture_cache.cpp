/*
 * Maps a file request to a string key and holds decoded pictures under it by weak reference, so a
 * lookup succeeds only while some caller still owns the shared pixels. find locks an entry and
 * erases it once it has gone stale; keep overwrites a key's entry and, every 64th call, sweeps out
 * entries whose pixels expired.
 */
#include "graphics/picture_cache.h"

#include <sys/stat.h>

#include <string>

namespace nv {

std::string PictureCache::key_of(const FileRequest& request) {
    switch (request.source) {
    case FileSource::pack:
        return "pack:" + std::to_string(request.entry);
    case FileSource::loose: {
        struct stat s {};
        // A failed stat yields the empty key, the same as an uncached source.
        if (::stat(request.loose_path.c_str(), &s) != 0) return {};
        // Size, nanosecond modification time and inode all enter the key, so a rewritten file gets
        // a new key.
        return "file:" + std::to_string(s.st_size) + ":" + std::to_string(s.st_mtim.tv_sec) + "." +
               std::to_string(s.st_mtim.tv_nsec) + ":" + std::to_string(s.st_ino) + ":" + request.loose_path;
    }
    default:
        return {};
    }
}

bool PictureCache::find(const std::string& key, CachedPicture& out) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    const Entry& entry = it->second;
    std::shared_ptr<CgBuffer> pixels = entry.pixels.lock();
    std::shared_ptr<GifFrameList> frames = entry.gif_frames.lock();
    // A user may have dropped the frame list while another kept the pixels: decode afresh.
    if (!pixels || (entry.has_gif_frames && !frames)) {
        entries_.erase(it);
        return false;
    }
    out.pixels = std::move(pixels);
    out.alpha_flag = entry.alpha_flag;
    out.gif_frames = std::move(frames);
    return true;
}

void PictureCache::keep(const std::string& key, const CachedPicture& picture) {
    // Sweeping every so often keeps the map as small as the set of pictures on show.
    if (++keeps_since_sweep_ >= 64) drop_expired();
    Entry& entry = entries_[key];
    entry.pixels = picture.pixels;
    entry.alpha_flag = picture.alpha_flag;
    // An expired weak pointer and a never-set one look alike, so this flag lets find tell a lost
    // frame list from none.
    entry.has_gif_frames = picture.gif_frames != nullptr;
    entry.gif_frames = picture.gif_frames;
}

void PictureCache::drop_expired() {
    keeps_since_sweep_ = 0;
    std::erase_if(entries_, [](const auto& item) { return item.second.pixels.expired(); });
}

}  // namespace nv
