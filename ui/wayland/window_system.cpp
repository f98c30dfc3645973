#include "ui/wayland/window_system.h"

#include <libdecor.h>
#include <malloc.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "fractional-scale-v1-client.h"
#include "ui/core/errors.h"
#include "ui/wayland/rules.h"
#include "viewporter-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace ui::wayland {

namespace {

// The process ends with this code when the compositor is gone.
constexpr int kExitConnectionLost = 1;

const xdg_wm_base_listener kWmBaseListener = {
    [](void* /*data*/, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

struct OutputListeners {
  static WaylandWindowSystem::TOutput* Of(void* data) { return static_cast<WaylandWindowSystem::TOutput*>(data); }
  static void Geometry(void* /*data*/, wl_output* /*o*/, std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*w*/,
                       std::int32_t /*h*/, std::int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                       std::int32_t /*transform*/) {}
  static void Mode(void* /*data*/, wl_output* /*o*/, std::uint32_t /*flags*/, std::int32_t /*w*/, std::int32_t /*h*/,
                   std::int32_t /*refresh*/) {}
  static void Done(void* /*data*/, wl_output* /*o*/) {}
  static void Scale(void* data, wl_output* /*o*/, std::int32_t factor) { Of(data)->pendingScale = factor; }
};
const wl_output_listener kOutputListener = {OutputListeners::Geometry,
                                            OutputListeners::Mode,
                                            OutputListeners::Done,
                                            OutputListeners::Scale,
                                            nullptr,
                                            nullptr};  // name, description: not bound

}  // namespace

WaylandWindowSystem::WaylandWindowSystem() {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    throw EResourceError(std::string("cannot connect to the Wayland compositor \"") +
                         (name != nullptr && *name != '\0' ? name : "wayland-0") + "\"");
  }
  static const wl_registry_listener registryListener = {&WaylandWindowSystem::OnGlobal,
                                                        &WaylandWindowSystem::OnGlobalRemove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &registryListener, this);
  // The globals, then what binding them brought (the outputs' scales, the
  // seat's capabilities).
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    wl_display_disconnect(display_);
    display_ = nullptr;
    throw EResourceError("the Wayland compositor did not answer");
  }
  for (auto& o : outputs_) o->scale = o->pendingScale;
  std::string missing;
  if (compositor_ == nullptr) missing += " wl_compositor";
  if (shm_ == nullptr) missing += " wl_shm";
  if (wmBase_ == nullptr) missing += " xdg_wm_base";
  if (!missing.empty()) {
    wl_display_disconnect(display_);
    display_ = nullptr;
    throw EResourceError("the Wayland compositor lacks" + missing);
  }
  repeatTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

WaylandWindowSystem::~WaylandWindowSystem() {
  atspi_.reset();
  popups_.clear();
  forms_.clear();
  if (libdecor_ != nullptr) libdecor_unref(libdecor_);
  if (compose_ != nullptr) xkb_compose_state_unref(compose_);
  if (composeTable_ != nullptr) xkb_compose_table_unref(composeTable_);
  DropKeymap();
  if (xkbContext_ != nullptr) xkb_context_unref(xkbContext_);
  if (repeatTimer_ >= 0) close(repeatTimer_);
  if (cursorSurface_ != nullptr) wl_surface_destroy(cursorSurface_);
  if (cursorTheme_ != nullptr) wl_cursor_theme_destroy(cursorTheme_);
  ReleasePointer();
  ReleaseKeyboard();
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  for (auto& o : outputs_) wl_output_destroy(o->output);
  if (decorations_ != nullptr) zxdg_decoration_manager_v1_destroy(decorations_);
  if (fractionalScale_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) {
    wl_display_flush(display_);
    wl_display_disconnect(display_);
  }
}

void WaylandWindowSystem::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                   std::uint32_t version) {
  auto* self = static_cast<WaylandWindowSystem*>(data);
  const auto bind = [&](const wl_interface* iface, std::uint32_t wanted) {
    return wl_registry_bind(registry, name, iface, std::min(version, wanted));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
    self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    self->wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(self->wmBase_, &kWmBaseListener, self);
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    self->fractionalScale_ =
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    self->decorations_ = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
    self->BindSeat(name, version);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto o = std::make_unique<TOutput>();
    o->name = name;
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    self->outputs_.push_back(std::move(o));
  }
}

void WaylandWindowSystem::OnGlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
  auto* self = static_cast<WaylandWindowSystem*>(data);
  for (auto& o : self->outputs_) {
    if (o->name != name || o->scale == 0) continue;
    // A surface's scale change may close a drop-down (and destroy its
    // surface): each is looked up again before it is used.
    for (wl_surface* key : self->SurfaceKeys()) {
      if (Surface* surface = self->Find(key)) surface->OutputLeft(o->output);
    }
    o->scale = 0;  // kept (a listener holds its address) but counts for nothing
    return;
  }
}

libdecor* WaylandWindowSystem::Libdecor() {
  if (libdecorTried_) return libdecor_;
  libdecorTried_ = true;
  static libdecor_interface errors = [] {
    libdecor_interface i{};  // the reserved slots stay empty
    i.error = [](libdecor* /*context*/, libdecor_error /*error*/, const char* message) {
      std::fprintf(stderr, "Tryout: window decorations: %s\n", message != nullptr ? message : "an error");
    };
    return i;
  }();
  libdecor_ = libdecor_new(display_, &errors);
  return libdecor_;
}

int WaylandWindowSystem::OutputScale(wl_output* output) const {
  for (const auto& o : outputs_) {
    if (o->output == output) return o->scale;
  }
  return 0;
}

int WaylandWindowSystem::LargestOutputScale() const {
  int best = 0;
  for (const auto& o : outputs_) best = std::max(best, o->scale);
  return best > 0 ? best : 1;
}

void WaylandWindowSystem::ScalesChanged() {
  bool changed = false;
  for (auto& o : outputs_) {
    if (o->scale != 0 && o->scale != o->pendingScale) {
      o->scale = o->pendingScale;
      changed = true;
    }
  }
  if (!changed) return;
  // A surface's scale change may close a drop-down (and destroy its
  // surface): each is looked up again before it is used.
  for (wl_surface* key : SurfaceKeys()) {
    if (Surface* surface = Find(key)) surface->UpdateScale();
  }
}

std::vector<wl_surface*> WaylandWindowSystem::SurfaceKeys() const {
  std::vector<wl_surface*> keys;
  keys.reserve(surfaces_.size());
  for (const auto& [key, surface] : surfaces_) keys.push_back(key);
  return keys;
}

void WaylandWindowSystem::Register(Surface& surface) { surfaces_[surface.WlSurface()] = &surface; }

void WaylandWindowSystem::Unregister(const Surface& surface) {
  auto it = surfaces_.find(surface.WlSurface());
  if (it != surfaces_.end() && it->second == &surface) surfaces_.erase(it);
  if (pointerSurface_ == surface.WlSurface()) pointerSurface_ = nullptr;
  if (keyboardSurface_ == surface.WlSurface()) keyboardSurface_ = nullptr;
}

Surface* WaylandWindowSystem::Find(wl_surface* surface) const {
  auto it = surfaces_.find(surface);
  return it != surfaces_.end() ? it->second : nullptr;
}

void WaylandWindowSystem::ShowForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) {
    auto made = std::make_unique<FormSurface>(*this, form);
    it = forms_.emplace(&form, std::move(made)).first;
    if (atspiBacklog_.Shown(form) && atspi_) atspi_->FormShown(form);
  }
  it->second->Show();
  wl_display_flush(display_);
}

void WaylandWindowSystem::HideForm(TCustomForm& form) {
  auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  // Its surface goes, popups first: showing it again makes a new one (a
  // toplevel unmapped and mapped again starts afresh in any case: title,
  // configure, first frame).
  std::erase_if(popups_, [&](const auto& p) { return &p.second->Owner() == it->second.get(); });
  forms_.erase(it);
  wl_display_flush(display_);
}

void WaylandWindowSystem::OpenPopup(TPopupRoot& popup, TCustomForm& owner, const TPopupRequest& request) {
  auto it = forms_.find(&owner);
  if (it == forms_.end()) {  // a form this window system never showed: no surface for it
    popup.Place(UnboundedPopup(request));
    return;
  }
  popups_.erase(&popup);
  // One popup at a time: a new one on the same form replaces the old one.
  PopupSurface& made = *(popups_[&popup] = std::make_unique<PopupSurface>(*this, popup, *it->second, request));
  made.PlaceAsAsked();
  wl_display_flush(display_);
}

void WaylandWindowSystem::ClosePopup(TPopupRoot& popup) {
  popups_.erase(&popup);
  wl_display_flush(display_);
}

void WaylandWindowSystem::FormDestroyed(TCustomForm& form) {
  atspiBacklog_.Gone(form);
  if (atspi_) atspi_->FormGone(form);
  auto it = forms_.find(&form);
  if (it == forms_.end()) return;
  std::erase_if(popups_, [&](const auto& p) { return &p.second->Owner() == it->second.get(); });
  forms_.erase(it);
}

std::optional<atspi::TAtspiWindow> WaylandWindowSystem::WindowOf(TRoot& root) {
  auto* surface = dynamic_cast<Surface*>(root.Native());
  if (surface == nullptr) return std::nullopt;
  const TSize size = surface->BufferPixels();
  // Screen coordinates are those of the form's window: a form at 0, 0, its
  // drop-down where the compositor placed it relative to the form, so that
  // the two are comparable (a point in the form is not in the drop-down).
  TPoint origin{0, 0};
  if (const auto* popup = dynamic_cast<const PopupSurface*>(surface)) origin = popup->OriginInOwner();
  return atspi::TAtspiWindow{size.Width, size.Height, origin};
}

void WaylandWindowSystem::FormActivation(TCustomForm& form, bool active) {
  atspiBacklog_.Activation(form, active);
  if (atspi_) atspi_->FormActivation(form, active);
}

void WaylandWindowSystem::AccessibilityEvent(TCustomForm& form, TAccEvent event, int id) {
  if (atspi_) atspi_->Event(form, event, id);
}

void WaylandWindowSystem::AccessibilityChildrenChanged(TCustomForm& form, int containerId,
                                                       const TAccChildChange& change) {
  if (atspi_) atspi_->ChildrenChanged(form, containerId, change);
}

void WaylandWindowSystem::ReportHandlerError(const char* what) { ShowError(what); }

void WaylandWindowSystem::PaintAll() {
  // A paint may close a drop-down (a style that fails): each surface is
  // looked up again before it is painted.
  bool painted = false;
  for (wl_surface* key : SurfaceKeys()) {
    if (Surface* surface = Find(key)) painted = surface->PaintPending() || painted;
  }
  if (!painted) return;
  paintedSinceTrim_ = true;
  if (!firstFrameAt_) {
    for (auto& [form, surface] : forms_) {
      if (surface->Painted()) {
        firstFrameAt_ = std::chrono::steady_clock::now();
        break;
      }
    }
  }
}

void WaylandWindowSystem::TrimHeapIfStarting() {
  if (!paintedSinceTrim_) return;
  using std::chrono::milliseconds;
  const std::int64_t since =
      firstFrameAt_
          ? std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - *firstFrameAt_).count()
          : -1;
  if (!TrimHeapBeforeWait(paintedSinceTrim_, since)) return;
  paintedSinceTrim_ = false;
  malloc_trim(0);
}

void WaylandWindowSystem::OpenAccessibility() {
  atspiTried_ = true;
  atspi_ = atspi::AtspiBridge::Open(*this);
  if (atspi_) atspiBacklog_.Tell(*atspi_);
}

void WaylandWindowSystem::PopupDone(TPopupRoot* popup) {
  auto it = popup != nullptr ? popups_.find(popup) : popups_.end();
  if (it != popups_.end()) donePopups_.push_back(it->second.get());
}

void WaylandWindowSystem::DismissDonePopups() {
  if (donePopups_.empty()) return;
  // Closing runs the control's code, which closes the surface: collect first.
  const std::vector<const PopupSurface*> done = std::move(donePopups_);
  donePopups_.clear();
  for (const PopupSurface* surface : done) {
    // Only the popup that was ended: not one the same control opened since.
    for (auto& [popup, open] : popups_) {
      if (open.get() != surface) continue;
      popup->Dismiss();
      break;
    }
  }
}

void WaylandWindowSystem::ConnectionLost() {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    const wl_interface* iface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &iface, &id);
    std::fprintf(stderr, "Tryout: Wayland protocol error %u on %s@%u\n", code,
                 iface != nullptr ? iface->name : "an unknown interface", id);
  } else {
    std::fprintf(stderr, "Tryout: the connection to the Wayland compositor was lost (%s)\n",
                 std::strerror(error != 0 ? error : EPIPE));
  }
  std::fflush(stderr);
  std::_Exit(kExitConnectionLost);
}

void WaylandWindowSystem::WaitAndDispatch(int timeoutMs, bool withBus) {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
  }
  // Everything asked for goes out before the wait; a full socket is
  // waited on too.
  bool flushed = true;
  while (wl_display_flush(display_) < 0) {
    if (errno == EAGAIN) {
      flushed = false;
      break;
    }
    wl_display_cancel_read(display_);
    ConnectionLost();
  }
  // Screen readers, once the first frame has gone to the compositor: from
  // here on the bus is polled with the display. Before the heap's trim, which
  // then gives back what opening it freed.
  if (withBus && flushed && firstFrameAt_ && !atspiTried_) OpenAccessibility();
  // The first frame's lines, kept for later starts once it is out.
  if (flushed && firstFrameAt_ && !linesKept_) {
    linesKept_ = true;
    if (ITextEngine* text = GetTextEngine()) text->KeepForLaterStarts();
  }
  if (timeoutMs != 0) TrimHeapIfStarting();
  const bool bus = withBus && static_cast<bool>(atspi_);
  pollfd fds[3] = {{wl_display_get_fd(display_), static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0},
                   {repeating_ ? repeatTimer_ : -1, POLLIN, 0},
                   {bus ? atspi_->Fd() : -1, bus ? atspi_->PollEvents() : short{0}, 0}};
  int timeout = timeoutMs;
  if (bus) {
    const int t = atspi_->TimeoutMs();
    if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
  }
  if (poll(fds, 3, timeout) < 0 && errno != EINTR) {
    wl_display_cancel_read(display_);
    ConnectionLost();
  }
  if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(display_) < 0) ConnectionLost();
  } else {
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0) ConnectionLost();
  ScalesChanged();
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t expirations = 0;
    if (read(repeatTimer_, &expirations, sizeof expirations) == sizeof expirations && expirations > 0) RepeatKey();
  }
}

void WaylandWindowSystem::RunLoop() {
  quit_ = false;
  while (!quit_) {
    try {
      // Calls from the accessibility bus are answered here, between two
      // batches of the compositor's events, on the program's one thread.
      if (atspi_ && !atspi_->Process()) atspi_.reset();  // the bus went away: on without it
      DismissDonePopups();
      PaintAll();
    } catch (const std::exception& e) {
      ReportHandlerError(e.what());
    }
    if (quit_) break;
    WaitAndDispatch(-1);
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) ConnectionLost();
}

void WaylandWindowSystem::Terminate() { quit_ = true; }

}  // namespace ui::wayland
