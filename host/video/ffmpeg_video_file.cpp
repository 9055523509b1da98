// Video files decoded with FFmpeg's libraries (libavformat, libavcodec, libswscale,
// libswresample) on a thread of their own.
#include "host/video/video_module.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace nv::host {

namespace {

// Bounds one BGRA picture at 8192 × 8192 × 4 bytes (256 MiB); larger streams fail at open and
// larger frames are dropped in keep_picture.
constexpr int max_video_side = 8192;
constexpr std::size_t picture_queue_length = 8;
// The decoder runs on while either queue has room, so that a file whose sound and pictures
// are stored far apart still plays; past this many bytes of pictures the oldest are dropped.
constexpr std::size_t picture_queue_bytes = 64u << 20;
// Turned into frames at audio_rate_ in has_room: at 48000 Hz the sound queue counts as full at
// 96000 frames and as overflowing at four times that.
constexpr int audio_queue_ms = 2000;
// Packets read while looking for the first picture or sound before the file counts as unplayable.
constexpr int opening_packet_limit = 4096;
// Consecutive packets the decoder refuses before the rest of the file counts as damaged.
constexpr int damaged_packet_limit = 64;

// FFmpeg's negative error codes as readable text for the `error` out-parameters.
std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// open() sets everything up and decodes the first picture or sound on the caller's thread, then
// starts run() on a thread of its own. The fields above lock_ are set in open and afterwards are
// only read, or only used by the decoding thread. The queues and flags below lock_ are shared:
// every push, take or stop notifies changed_, which wakes both the decoder waiting for room and a
// caller waiting for data.
class FfmpegVideoFile final : public VideoFile {
public:
    // An audio_rate of 0 leaves the sound out entirely.
    explicit FfmpegVideoFile(int audio_rate) : audio_rate_(audio_rate) {}
    ~FfmpegVideoFile() override;

    // From a file on disk, or from bytes held in memory (an archive entry) when `path` is empty.
    bool open(const std::string& path, std::vector<std::uint8_t> data, std::string& error);

    // The reading side of a file held in memory, for FFmpeg's I/O callbacks.
    int read_memory(std::uint8_t* buffer, int size);
    // The new position, the total size for AVSEEK_SIZE, or -1 for a target outside the data.
    std::int64_t seek_memory(std::int64_t offset, int whence);

    bool take_picture(std::int64_t ms, VideoPicture& picture, bool wait) override;
    std::size_t take_audio(std::int16_t* out, std::size_t frames, bool wait) override;
    std::size_t skip_audio(std::size_t frames, bool wait) override;
    bool pictures_ended() override;
    bool audio_ended() override;
    std::int64_t last_picture_end_ms() override;

private:
    // nullptr on failure, with `error` set except when the context itself cannot be allocated.
    AVCodecContext* open_decoder(int stream_index, std::string& error);
    // Reads and decodes one packet; false at the end of the file or of the usable part.
    bool decode_next_packet();
    void decode_frames(AVCodecContext* decoder, bool video);
    void keep_picture(const AVFrame& frame);
    void keep_audio(const AVFrame& frame);
    bool has_room() const;  // caller holds lock_
    // Each stereo frame is two interleaved samples, left then right.
    std::size_t audio_frames_queued() const { return audio_.size() / 2; }
    void run();

    const int audio_rate_;
    AVFormatContext* format_ = nullptr;
    // The custom reader over memory_; avformat_close_input leaves a custom pb to its owner, so the
    // destructor frees it.
    AVIOContext* memory_io_ = nullptr;
    std::vector<std::uint8_t> memory_;  // the file, when it came from memory
    std::int64_t memory_position_ = 0;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_decoder_ = nullptr;
    int video_index_ = -1;
    int audio_index_ = -1;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    // 40 ms stays when the stream reports no usable frame rate.
    std::int64_t frame_period_ms_ = 40;
    std::int64_t next_picture_ms_ = 0;  // for pictures without a time stamp
    // Consecutive refusals only: any accepted packet resets it to 0.
    int refused_packets_ = 0;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<VideoPicture> pictures_;
    // The sum of bgra sizes in pictures_, adjusted on every push and pop.
    std::size_t picture_bytes_ = 0;
    std::deque<std::int16_t> audio_;
    // take_picture compares it with the asked time to know whether the decoder has got past it.
    std::int64_t newest_picture_ms_ = -1;  // start of the newest picture decoded
    std::int64_t last_taken_end_ms_ = 0;
    // Set only when run() ends by reaching the end or the damaged limit, never by stop_.
    bool decoding_ended_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// stop_ is set under the lock so run() cannot miss it between its check and its wait; the thread
// is joined before the contexts it uses are freed. After a failed open no thread exists and join
// is skipped.
FfmpegVideoFile::~FfmpegVideoFile() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    sws_freeContext(scaler_);
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_decoder_);
    avformat_close_input(&format_);
    if (memory_io_ != nullptr) av_freep(&memory_io_->buffer);
    avio_context_free(&memory_io_);
}

// FFmpeg calls these with the `this` handed to avio_alloc_context as opaque.
int read_memory(void* opaque, std::uint8_t* buffer, int size) {
    auto& file = *static_cast<FfmpegVideoFile*>(opaque);
    return file.read_memory(buffer, size);
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<FfmpegVideoFile*>(opaque);
    return file.seek_memory(offset, whence);
}

// Copies what is left, up to `size`: with 100 bytes at position 90 a 32768-byte request gets 10,
// and the next call gets AVERROR_EOF.
int FfmpegVideoFile::read_memory(std::uint8_t* buffer, int size) {
    const std::int64_t left = static_cast<std::int64_t>(memory_.size()) - memory_position_;
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<std::int64_t>(left, size));
    std::memcpy(buffer, memory_.data() + memory_position_, static_cast<std::size_t>(n));
    memory_position_ += n;
    return n;
}

std::int64_t FfmpegVideoFile::seek_memory(std::int64_t offset, int whence) {
    const auto size = static_cast<std::int64_t>(memory_.size());
    std::int64_t to = 0;
    // AVSEEK_FORCE is only a hint and is masked off; AVSEEK_SIZE reports the size without moving.
    // With 100 bytes, SEEK_END −10 moves to 90.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = memory_position_ + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return -1;
    }
    if (to < 0 || to > size) return -1;
    memory_position_ = to;
    return to;
}

AVCodecContext* FfmpegVideoFile::open_decoder(int stream_index, std::string& error) {
    const AVStream* stream = format_->streams[stream_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return nullptr;
    // Two cores are shared with the game's own threads: one decoding thread is enough.
    decoder->thread_count = 1;
    const int result = avcodec_parameters_to_context(decoder, stream->codecpar);
    // A parameter failure skips avcodec_open2 and reports the same way.
    const int opened = result < 0 ? result : avcodec_open2(decoder, codec, nullptr);
    if (opened < 0) {
        error = "cannot open the decoder: " + error_text(opened);
        avcodec_free_context(&decoder);
    }
    return decoder;
}

bool FfmpegVideoFile::open(const std::string& path, std::vector<std::uint8_t> data, std::string& error) {
    AVDictionary* options = nullptr;
    // The file is game data: it may only lead to other local files, never to the network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The explicit "file:" scheme makes FFmpeg read the path as a local file, whatever the path
    // itself looks like.
    std::string url = "file:" + path;
    // memory_ takes the bytes before the reader points at them; the context is read-only (write
    // flag 0), and the cleared URL makes avformat_open_input use pb.
    if (path.empty()) {
        constexpr int io_buffer_size = 32768;
        memory_ = std::move(data);
        format_ = avformat_alloc_context();
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_size));
        if (format_ == nullptr || buffer == nullptr) {
            av_free(buffer);
            av_dict_free(&options);
            error = "out of memory";
            return false;
        }
        memory_io_ = avio_alloc_context(buffer, io_buffer_size, 0, this, nv::host::read_memory, nullptr,
                                        nv::host::seek_memory);
        if (memory_io_ == nullptr) {
            av_free(buffer);
            av_dict_free(&options);
            error = "out of memory";
            return false;
        }
        format_->pb = memory_io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        url.clear();
    }
    // On failure avformat_open_input frees the context and nulls format_, so the destructor does
    // not close it twice.
    const int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = error_text(opened);
        return false;
    }
    if (const int found = avformat_find_stream_info(format_, nullptr); found < 0) {
        error = error_text(found);
        return false;
    }
    video_index_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without a sound device the sound is not decoded at all.
    audio_index_ = audio_rate_ > 0 ? av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    std::string video_error, audio_error;
    if (video_index_ >= 0) {
        const AVCodecParameters* p = format_->streams[video_index_]->codecpar;
        if (p->width <= 0 || p->height <= 0 || p->width > max_video_side || p->height > max_video_side) {
            video_error = "unusable picture size";
        } else {
            video_ = open_decoder(video_index_, video_error);
        }
        // A reset index means that stream's packets match neither index and are skipped in
        // decode_next_packet.
        if (video_ == nullptr) video_index_ = -1;
    }
    if (audio_index_ >= 0) {
        audio_decoder_ = open_decoder(audio_index_, audio_error);
        if (audio_decoder_ == nullptr) audio_index_ = -1;
    }
    if (video_ == nullptr && audio_decoder_ == nullptr) {
        // A video error is reported first, then an audio one, then the generic reason.
        error = !video_error.empty() ? video_error : !audio_error.empty() ? audio_error : "no picture or sound in the file";
        return false;
    }
    if (video_ != nullptr) {
        const AVStream* stream = format_->streams[video_index_];
        AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        // 30000/1001 fps gives 1000 × 1001 / 30000 = 33 ms after integer division; the clamp keeps
        // odd rates within 1..1000 ms.
        if (rate.num > 0 && rate.den > 0) frame_period_ms_ = std::clamp<std::int64_t>(1000LL * rate.den / rate.num, 1, 1000);
    }
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) {
        error = "out of memory";
        return false;
    }
    // Decode up to the first picture (or sound): a file that cannot give one fails now.
    for (int n = 0; n < opening_packet_limit; ++n) {
        const bool more = decode_next_packet();
        std::lock_guard<std::mutex> guard(lock_);
        if (video_ != nullptr ? !pictures_.empty() : !audio_.empty()) break;
        if (!more) break;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (video_ != nullptr ? pictures_.empty() : audio_.empty()) {
            error = "nothing could be decoded";
            return false;
        }
        width_ = video_ != nullptr ? video_->width : 0;
        height_ = video_ != nullptr ? video_->height : 0;
        has_audio_ = audio_decoder_ != nullptr;
    }
    // Started last: from here on the decoding fields belong to the thread.
    thread_ = std::thread([this] { run(); });
    return true;
}

bool FfmpegVideoFile::decode_next_packet() {
    // A negative result means the end or a read error; both end decoding the same way.
    const int read = av_read_frame(format_, packet_);
    if (read < 0) {
        // The end: what the decoders still hold comes out after an empty packet.
        if (video_ != nullptr && avcodec_send_packet(video_, nullptr) >= 0) decode_frames(video_, true);
        if (audio_decoder_ != nullptr && avcodec_send_packet(audio_decoder_, nullptr) >= 0) decode_frames(audio_decoder_, false);
        return false;
    }
    AVCodecContext* decoder = packet_->stream_index == video_index_ ? video_
                              : packet_->stream_index == audio_index_ ? audio_decoder_ : nullptr;
    if (decoder != nullptr) {
        // EAGAIN is not a refusal: the decoder is only full, and the frames it holds are drained
        // below.
        const int sent = avcodec_send_packet(decoder, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // After 64 refusals in a row the rest of the file counts as damaged and run() stops as
            // at the end.
            if (++refused_packets_ >= damaged_packet_limit) {
                av_packet_unref(packet_);
                return false;
            }
        } else {
            refused_packets_ = 0;
        }
        decode_frames(decoder, decoder == video_);
    }
    av_packet_unref(packet_);
    return true;
}

void FfmpegVideoFile::decode_frames(AVCodecContext* decoder, bool video) {
    // Takes every frame ready, until the decoder wants more input or has ended; frame_ is reused
    // for each.
    while (avcodec_receive_frame(decoder, frame_) >= 0) {
        if (video) keep_picture(*frame_);
        else keep_audio(*frame_);
        av_frame_unref(frame_);
    }
}

void FfmpegVideoFile::keep_picture(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.width > max_video_side || frame.height > max_video_side) return;
    const AVStream* stream = format_->streams[video_index_];
    // Without a time stamp the picture follows the previous one by one frame period.
    std::int64_t ms = next_picture_ms_;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
        std::int64_t ts = frame.best_effort_timestamp;
        if (stream->start_time != AV_NOPTS_VALUE) ts -= stream->start_time;
        // With a time base of 1/90000 and start 0, a stamp of 180000 gives 2000 ms, and a stamp
        // before the stream start is clamped to 0.
        ms = std::max<std::int64_t>(0, av_rescale_q(ts, stream->time_base, AVRational{1, 1000}));
    }
    next_picture_ms_ = ms + frame_period_ms_;

    VideoPicture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.start_ms = ms;
    picture.bgra.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4);
    // The cached scaler is reused while size and pixel format stay the same. Conversion runs
    // outside the lock so callers are not held up by it.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                   frame.width, frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return;
    std::uint8_t* planes[4] = {picture.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame.width * 4, 0, 0, 0};
    if (sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) return;

    std::lock_guard<std::mutex> guard(lock_);
    picture_bytes_ += picture.bgra.size();
    newest_picture_ms_ = std::max(newest_picture_ms_, ms);
    pictures_.push_back(std::move(picture));
    // The newest picture always stays. At 3840 × 2160 (33,177,600 bytes each) two fit in 64 MiB,
    // and a third drops the oldest; at 1920 × 1080 all 8 fit.
    while (picture_bytes_ > picture_queue_bytes && pictures_.size() > 1) {
        picture_bytes_ -= pictures_.front().bgra.size();
        pictures_.pop_front();
    }
    changed_.notify_all();
}

void FfmpegVideoFile::keep_audio(const AVFrame& frame) {
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0) return;
    // Built once from the first usable frame's layout, format and rate; after a failure the frame
    // is dropped and the next frame tries again.
    if (resampler_ == nullptr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout source{};
        if (frame.ch_layout.nb_channels > 0) av_channel_layout_copy(&source, &frame.ch_layout);
        else av_channel_layout_default(&source, 2);
        const int made = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, audio_rate_, &source,
                                             static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&source);
        if (made < 0 || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return;
        }
    }
    // An upper bound that includes what the resampler still buffers, so swr_convert has room for
    // all it returns.
    const int room = swr_get_out_samples(resampler_, frame.nb_samples);
    if (room <= 0) return;
    std::vector<std::int16_t> converted(static_cast<std::size_t>(room) * 2);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
    const int frames = swr_convert(resampler_, out, room, const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (frames <= 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    audio_.insert(audio_.end(), converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(frames) * 2);
    changed_.notify_all();
}

bool FfmpegVideoFile::has_room() const {
    // At 48000 Hz: 96000 frames count as full, 384000 as overflowing.
    const std::size_t audio_queue_frames = static_cast<std::size_t>(audio_rate_) * audio_queue_ms / 1000;
    const bool pictures_full = video_ == nullptr || pictures_.size() >= picture_queue_length;
    const bool audio_full = audio_decoder_ == nullptr || audio_frames_queued() >= audio_queue_frames;
    // However the pictures are stamped, the sound never piles up past a few queues' worth.
    // (Without sound there is no queue to overflow: its length of 0 is not a limit.)
    const bool audio_overflowing = audio_decoder_ != nullptr && audio_frames_queued() >= 4 * audio_queue_frames;
    // The decoder runs while either queue has room, so sound and pictures stored far apart still
    // reach the caller; overflowing sound stops it regardless.
    return !(pictures_full && audio_full) && !audio_overflowing;
}

void FfmpegVideoFile::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // Waits without decoding; decode_next_packet then runs without the lock, so callers
            // can take meanwhile.
            changed_.wait(guard, [this] { return stop_ || has_room(); });
            if (stop_) return;
        }
        if (!decode_next_packet()) break;
    }
    std::lock_guard<std::mutex> guard(lock_);
    decoding_ended_ = true;
    changed_.notify_all();
}

bool FfmpegVideoFile::take_picture(std::int64_t ms, VideoPicture& picture, bool wait) {
    std::unique_lock<std::mutex> guard(lock_);
    bool found = false;
    for (;;) {
        // Takes every due picture and keeps the last: with pictures at 0, 40 and 80 ms and ms =
        // 90, the one at 80 is returned and the other two are dropped.
        while (!pictures_.empty() && pictures_.front().start_ms <= ms) {
            picture_bytes_ -= pictures_.front().bgra.size();
            picture = std::move(pictures_.front());
            pictures_.pop_front();
            found = true;
        }
        // Taking frees room, which may be what the decoder waits for.
        changed_.notify_all();
        // A decoder that waits for room (the sound queue full) brings nothing more.
        if (!wait || decoding_ended_ || newest_picture_ms_ > ms || video_ == nullptr || !has_room()) break;
        changed_.wait(guard);
    }
    // Stays unchanged when nothing was taken.
    if (found) last_taken_end_ms_ = picture.start_ms + frame_period_ms_;
    return found;
}

std::size_t FfmpegVideoFile::take_audio(std::int16_t* out, std::size_t frames, bool wait) {
    std::unique_lock<std::mutex> guard(lock_);
    std::size_t taken = 0;
    for (;;) {
        // With `out` null the frames are dropped, which is how skip_audio works.
        const std::size_t n = std::min(frames - taken, audio_frames_queued());
        if (out != nullptr) std::copy_n(audio_.begin(), n * 2, out + taken * 2);
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(n) * 2);
        taken += n;
        changed_.notify_all();
        // Stops when all were taken, decoding ended, there is no sound, or the decoder waits for
        // picture room and will bring no more sound.
        if (taken == frames || !wait || decoding_ended_ || audio_decoder_ == nullptr || !has_room()) break;
        changed_.wait(guard);
    }
    return taken;
}

std::size_t FfmpegVideoFile::skip_audio(std::size_t frames, bool wait) { return take_audio(nullptr, frames, wait); }

bool FfmpegVideoFile::pictures_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    // Both conditions are needed: the queue may hold the last pictures after decoding ended.
    return decoding_ended_ && pictures_.empty();
}

bool FfmpegVideoFile::audio_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    return decoding_ended_ && audio_.empty();
}

std::int64_t FfmpegVideoFile::last_picture_end_ms() {
    std::lock_guard<std::mutex> guard(lock_);
    return last_taken_end_ms_;
}

}  // namespace

// The quiet log level is process-wide. An empty path returns nullptr at once, since open() would
// read it as a file in memory.
std::unique_ptr<VideoFile> open_file(const std::string& path, int audio_rate, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);  // damaged files are reported by the engine, once
    auto file = std::make_unique<FfmpegVideoFile>(audio_rate);
    if (path.empty() || !file->open(path, {}, error)) return nullptr;
    return file;
}

std::unique_ptr<VideoFile> open_data(std::vector<std::uint8_t> data, int audio_rate, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    auto file = std::make_unique<FfmpegVideoFile>(audio_rate);
    // Empty data returns nullptr at once, before any decoding.
    if (data.empty() || !file->open({}, std::move(data), error)) return nullptr;
    return file;
}

}  // namespace nv::host

// Default visibility keeps the symbol exported under hidden-visibility builds. The table is
// static, so the returned pointer stays valid for the life of the process.
extern "C" __attribute__((visibility("default"))) const nv::host::VideoModule* nerivo_video_module() {
    static const nv::host::VideoModule module{nv::host::video_module_interface, nv::host::open_file,
                                              nv::host::open_data};
    return &module;
}
