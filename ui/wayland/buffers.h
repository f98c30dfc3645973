// Shared-memory buffers of one surface: a buffer the compositor still holds
// is never drawn into; a third one is made while two are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/graphics/types.h"

struct wl_buffer;
struct wl_shm;

namespace ui::wayland {

class TShmBuffer {
 public:
  // Throws EResourceError when the memory cannot be had.
  TShmBuffer(wl_shm* shm, TSize size);
  ~TShmBuffer();
  TShmBuffer(const TShmBuffer&) = delete;
  TShmBuffer& operator=(const TShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  TSize Size() const { return size_; }
  std::uint32_t* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(size_.Width); }
  // Attached and not yet released by the compositor.
  bool Held() const { return held_; }
  void SetHeld() { held_ = true; }
  void SetReleased() { held_ = false; }
  // What changed on the surface since this buffer was last drawn: drawn
  // again the next time it is used.
  TRect& Missed() { return missed_; }

 private:
  wl_buffer* buffer_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  TSize size_;
  bool held_ = false;
  TRect missed_;
};

class TBufferSet {
 public:
  static constexpr std::size_t kMaxBuffers = 3;
  explicit TBufferSet(wl_shm* shm) : shm_(shm) {}
  ~TBufferSet();
  TBufferSet(const TBufferSet&) = delete;
  TBufferSet& operator=(const TBufferSet&) = delete;

  // Every buffer from now on is `size`; those of another size go now.
  void Resize(TSize size);
  TSize Size() const { return size_; }
  // The surface changed in `r`: every buffer must draw it again.
  void Changed(const TRect& r);
  // A buffer the compositor does not hold, made if needed (whole: its Missed
  // covers it); nullptr while kMaxBuffers are held.
  TShmBuffer* Free();

 private:
  wl_shm* shm_;
  TSize size_;
  std::vector<std::unique_ptr<TShmBuffer>> buffers_;
};

}  // namespace ui::wayland
