#include "ui/wayland/buffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ui/core/errors.h"

namespace ui::wayland {

namespace {

const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer* /*buffer*/) { static_cast<TShmBuffer*>(data)->SetReleased(); }};

}  // namespace

TShmBuffer::TShmBuffer(wl_shm* shm, TSize size) : size_(size) {
  const std::size_t stride = static_cast<std::size_t>(size.Width) * 4;
  bytes_ = stride * static_cast<std::size_t>(size.Height);
  if (size.Width <= 0 || size.Height <= 0 ||
      bytes_ / 4 / static_cast<std::size_t>(size.Width) != static_cast<std::size_t>(size.Height) ||
      bytes_ > (std::size_t{1} << 30)) {
    throw EResourceError("a window buffer of " + std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                         " pixels is too large");
  }
  const int fd = memfd_create("tryout-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) throw EResourceError(std::string("no shared memory for a window buffer: ") + std::strerror(errno));
  int result = 0;
  do {
    result = ftruncate(fd, static_cast<off_t>(bytes_));
  } while (result < 0 && errno == EINTR);
  // Its pages made at once: a buffer is drawn whole before it is first shown,
  // and one call costs less than a fault for each page.
  void* address =
      result == 0 ? mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0) : MAP_FAILED;
  if (address == MAP_FAILED) {
    const int error = errno;
    close(fd);
    throw EResourceError(std::string("no shared memory for a window buffer: ") + std::strerror(error));
  }
  // Its size can no longer change under the compositor.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  pixels_ = static_cast<std::uint32_t*>(address);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes_));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, size.Width, size.Height, static_cast<std::int32_t>(stride),
                                      WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(buffer_, &kBufferListener, this);
  missed_ = {0, 0, size.Width, size.Height};
}

TShmBuffer::~TShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (pixels_ != nullptr) munmap(pixels_, bytes_);
}

TBufferSet::~TBufferSet() = default;

void TBufferSet::Resize(TSize size) {
  if (size == size_) return;
  size_ = size;
  // Also those the compositor still holds: a wl_shm buffer may be destroyed
  // while attached (the compositor keeps its own mapping of the memory,
  // which nothing here writes again).
  buffers_.clear();
}

void TBufferSet::Changed(const TRect& r) {
  for (auto& b : buffers_) b->Missed() = b->Missed().Union(r);
}

TShmBuffer* TBufferSet::Free() {
  for (auto& b : buffers_) {
    if (!b->Held()) return b.get();
  }
  if (buffers_.size() >= kMaxBuffers) return nullptr;
  buffers_.push_back(std::make_unique<TShmBuffer>(shm_, size_));
  return buffers_.back().get();
}

}  // namespace ui::wayland
