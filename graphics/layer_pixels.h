// A layer's pixel store, shared between layers that show the same decoded picture.
//
// Loading one picture file into many layers decodes it once (picture_cache.h): every layer then
// reads the same buffer. Reading goes through the shared buffer; `write()` first gives the
// writing layer a buffer of its own (copy on write), so no layer ever sees another's changes
// and the cache never hands out a changed picture.
#pragma once

#include <memory>

#include "graphics/cg_buffer.h"

namespace nv {

class LayerPixels {
public:
    LayerPixels() = default;
    // A buffer made for this layer alone.
    LayerPixels(std::unique_ptr<CgBuffer> own) : buffer_(std::move(own)) {}  // NOLINT: implicit on purpose
    explicit LayerPixels(std::shared_ptr<CgBuffer> own) : buffer_(std::move(own)) {}
    LayerPixels& operator=(std::unique_ptr<CgBuffer> own) {
        buffer_ = std::move(own);
        from_cache_ = false;
        return *this;
    }

    // A decoded picture that the picture cache also refers to: never written in place, even by
    // its only user, because the cache could hand it out again.
    static LayerPixels cached(std::shared_ptr<CgBuffer> picture) {
        LayerPixels p;
        p.buffer_ = std::move(picture);
        p.from_cache_ = true;
        return p;
    }

    const CgBuffer* get() const { return buffer_.get(); }
    const CgBuffer& operator*() const { return *buffer_; }
    const CgBuffer* operator->() const { return buffer_.get(); }
    explicit operator bool() const { return buffer_ != nullptr; }
    void reset() {
        buffer_.reset();
        from_cache_ = false;
    }

    // Another layer or the picture cache may read this buffer.
    bool shared() const { return buffer_ != nullptr && (from_cache_ || buffer_.use_count() > 1); }
    // The counted buffer itself, for watching when the picture is freed.
    const std::shared_ptr<CgBuffer>& handle() const { return buffer_; }

    // The buffer for writing, this layer's own: a new empty one when there is none, a copy when
    // another layer shares it. The only user of a cached picture takes its pixels over without a
    // copy; the cache's reference then expires.
    CgBuffer& write() {
        if (!buffer_) {
            buffer_ = std::make_shared<CgBuffer>();
        } else if (buffer_.use_count() > 1) {
            buffer_ = std::make_shared<CgBuffer>(*buffer_);
        } else if (from_cache_) {
            buffer_ = std::make_shared<CgBuffer>(std::move(*buffer_));
        }
        from_cache_ = false;
        return *buffer_;
    }

    // A store the caller is about to size (allocate_cg_buffer) and fill whole: as write(), but a
    // shared picture is left to its other users rather than copied, so the store may be empty.
    CgBuffer& overwrite() {
        if (shared()) reset();
        return write();
    }

private:
    std::shared_ptr<CgBuffer> buffer_;
    bool from_cache_ = false;
};

}  // namespace nv
