// The Wayland window system's surfaces: a form's toplevel and a drop-down's
// popup, their scale, their buffers and their frames.
#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fractional-scale-v1-client.h"
#include "ui/core/saturate.h"
#include "ui/wayland/window_system.h"
#include "viewporter-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace ui::wayland {

// The listeners of a surface, with access to its insides.
struct SurfaceListeners {
  // The data pointer comes back as it was registered: Surface's constructor passes its own this,
  // so the cast must be to Surface and not to a derived class.
  static void Enter(void* data, wl_surface* /*surface*/, wl_output* output) {
    static_cast<Surface*>(data)->OutputEntered(output);
  }
  static void Leave(void* data, wl_surface* /*surface*/, wl_output* output) {
    static_cast<Surface*>(data)->OutputLeft(output);
  }
  // The value is kept in 120ths, because every later UpdateScale, also one set off by an output,
  // chooses from it again.
  static void PreferredScale(void* data, wp_fractional_scale_v1* /*fractional*/, std::uint32_t scale) {
    auto* self = static_cast<Surface*>(data);
    self->preferred120_ = scale;
    self->UpdateScale();
  }
  // A frame callback fires once and is destroyed here. Clearing frameCallback_ is what lets
  // PaintPending paint the next frame; the comparison keeps a newer callback from being forgotten.
  static void FrameDone(void* data, wl_callback* callback, std::uint32_t /*time*/) {
    auto* self = static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    if (self->frameCallback_ == callback) self->frameCallback_ = nullptr;
  }
};

namespace {

// The handlers stand in the order of the protocol's events, so they must not be swapped.
const wl_surface_listener kSurfaceListener = {SurfaceListeners::Enter, SurfaceListeners::Leave};
const wp_fractional_scale_v1_listener kFractionalListener = {SurfaceListeners::PreferredScale};
const wl_callback_listener kFrameListener = {SurfaceListeners::FrameDone};

}  // namespace

// --- Surface ----------------------------------------------------------------

Surface::Surface(WaylandWindowSystem& system, TRoot& root) : system_(system), root_(root), buffers_(system.Shm()) {
  surface_ = wl_compositor_create_surface(system.Compositor());
  wl_surface_add_listener(surface_, &kSurfaceListener, this);
  // Both globals are needed: wl_surface takes only whole buffer scales, so a fractional one can be
  // shown only through a viewport.
  if (system.FractionalScale() != nullptr && system.Viewporter() != nullptr) {
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(system.FractionalScale(), surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    viewport_ = wp_viewporter_get_viewport(system.Viewporter(), surface_);
  }
  // No output has been entered yet and no preferred scale is known, so this is the fallback, held
  // to the allowed range.
  scale_ = ChooseScale(std::nullopt, {}, system.LargestOutputScale());
  system.Register(*this);
}

// Runs after the derived destructor. The pending callback is destroyed so that FrameDone can't be
// called with a dead pointer, and the viewport and fractional scale objects go before the
// wl_surface they belong to.
Surface::~Surface() {
  root_.SetNative(nullptr);
  system_.Unregister(*this);
  if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  // After its role's objects (the derived classes destroyed them); the
  // buffers go with the set.
  wl_surface_destroy(surface_);
}

// Takes units and marks device pixels, rounded outwards with one more pixel on each side. At a
// scale of 1.5, 10.2 to 20.5 becomes 15.3 to 30.75, then 15 to 31, then 14 to 32.
void Surface::Invalidate(float left, float top, float right, float bottom) {
  const float s = scale_.scale;
  InvalidateDevice({FloorToInt(SaturateDevice(left * s)) - 1, FloorToInt(SaturateDevice(top * s)) - 1,
                    CeilToInt(SaturateDevice(right * s)) + 1, CeilToInt(SaturateDevice(bottom * s)) + 1});
}

void Surface::InvalidateDevice(const TRect& r) {
  const TSize size = buffers_.Size();
  dirty_ = dirty_.Union(r.Intersect({0, 0, size.Width, size.Height}));
}

// Brings the buffers and the surface's protocol state in line with a logical size at the current
// scale_, so scale_ must be set first. The scale and destination requests take effect with the
// next commit, together with the buffer that PaintPending attaches.
void Surface::SetLogicalSize(TSize logical) {
  logical_ = logical;
  const TSize pixels = BufferSize(logical, scale_);
  // Buffers are replaced only when the pixel size differs, and then nothing of the old picture can
  // be reused, so the whole area is dirty.
  if (pixels != buffers_.Size()) {
    buffers_.Resize(pixels);
    dirty_ = {0, 0, pixels.Width, pixels.Height};
  }
  if (scale_.viewport && viewport_ != nullptr) {
    wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, std::max(1, logical.Width), std::max(1, logical.Height));
  } else {
    // A destination of -1 by -1 unsets it; one left from a fractional scale would go on deciding
    // the surface's size.
    if (viewport_ != nullptr) wp_viewport_set_destination(viewport_, -1, -1);
    wl_surface_set_buffer_scale(surface_, scale_.bufferScale);
  }
}

// Without a callback to wait for, the next PaintPending may paint at once. The destroyed callback
// no longer reaches FrameDone.
void Surface::DropFrameCallback() {
  if (frameCallback_ == nullptr) return;
  wl_callback_destroy(frameCallback_);
  frameCallback_ = nullptr;
}

// An output is listed once, so that the single erase on leaving and the scale list stay in step
// with where the surface is.
void Surface::OutputEntered(wl_output* output) {
  if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) outputs_.push_back(output);
  UpdateScale();
}

// When the last output is left, the list is empty and ChooseScale uses the largest output scale,
// unless a preferred scale is known.
void Surface::OutputLeft(wl_output* output) {
  std::erase(outputs_, output);
  UpdateScale();
}

void Surface::UpdateScale() {
  std::vector<int> scales;
  scales.reserve(outputs_.size());
  for (wl_output* o : outputs_) scales.push_back(system_.OutputScale(o));
  const TSurfaceScale next = ChooseScale(preferred120_, scales, system_.LargestOutputScale());
  // Moving between outputs of equal scale ends here, without a new layout or a repaint.
  if (next == scale_) return;
  // Set before ScaleChanged, which reads the new scale; the buffers still have their old size at
  // that point and follow in SetLogicalSize.
  scale_ = next;
  // Called from the compositor's events: nothing the controls throw may
  // leave through the library's frames.
  try {
    ScaleChanged();
  } catch (const std::exception& e) {
    system_.ReportHandlerError(e.what());
  }
  // Before the first SetLogicalSize there is no size to apply again.
  if (logical_.Width > 0) SetLogicalSize(logical_);
  const TSize pixels = buffers_.Size();
  // SetLogicalSize marks everything only if the pixel size changed. A side of 10 units is 13
  // pixels at both 151/120 and 152/120, yet has to be drawn anew.
  InvalidateDevice({0, 0, pixels.Width, pixels.Height});
}

// Paints and commits at most one frame, and returns true only if it did. It waits for the first
// configure, because xdg-shell forbids a buffer before it, and for the last frame's callback,
// which keeps painting to the compositor's pace. On each early return dirty_ stays as it is, so a
// later call picks the work up.
bool Surface::PaintPending() {
  if (!configured_ || frameCallback_ != nullptr) return false;
  const TSize size = buffers_.Size();
  const TRect dirty = dirty_.Intersect({0, 0, size.Width, size.Height});
  if (dirty.IsEmpty()) return false;
  buffers_.Changed(dirty);
  TShmBuffer* buffer = buffers_.Free();
  if (buffer == nullptr) return false;  // every buffer is held: again once one comes back
  // The buffer draws what it missed since it was last shown: what changed now
  // and while the others were on the screen. A paint that fails leaves both
  // to be drawn again.
  const TRect draw = buffer->Missed().Intersect({0, 0, size.Width, size.Height});
  // The root paints in bands. A band's rectangle is in buffer pixels while its bitmap's rows count
  // from 0, so row y goes to band.Top + y, starting at band.Left, with 4 bytes a pixel.
  root_.PaintDirty(draw, kBandPixels, [buffer](const TRect& band, const TBitmap& pixels) {
    const auto rowBytes = static_cast<std::size_t>(band.Width()) * 4;
    for (int y = 0; y < band.Height(); ++y) {
      std::memcpy(buffer->Row(band.Top + y) + band.Left, pixels.Row(y), rowBytes);
    }
  });
  // Cleared only after PaintDirty has returned, so an exception from it leaves both areas marked.
  dirty_ = {};
  buffer->Missed() = {};
  wl_surface_attach(surface_, buffer->Buffer(), 0, 0);
  buffer->SetHeld();
  // The damage is what changed since the last commit, not all that was drawn: the rest of draw
  // only brings this buffer up to what the screen already shows.
  wl_surface_damage_buffer(surface_, dirty.Left, dirty.Top, dirty.Width(), dirty.Height());
  // The callback has to be requested before the commit, since it belongs to the state that the
  // commit sends.
  frameCallback_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frameCallback_, &kFrameListener, this);
  wl_surface_commit(surface_);
  painted_ = true;
  return true;
}

// --- FormSurface ------------------------------------------------------------

FormSurface::FormSurface(WaylandWindowSystem& system, TCustomForm& form) : Surface(system, form), form_(form) {
  // The size to use if a configure brings none that replaces it; ApplyConfigure compares it with
  // logical_.
  pendingSize_ = {form.ClientWidth, form.ClientHeight};
  SetLogicalSize({std::max(1, form.ClientWidth), std::max(1, form.ClientHeight)});
  form.SetNative(this);
  if (system.Decorations() == nullptr) {
    // No server-side decorations: the frame is drawn here, by the library
    // other small toolkits use for it, so that the window still has a title
    // and can be moved and closed.
    if (libdecor* context = system.Libdecor()) {
      // Static, because the library goes on calling through this table for as long as a frame
      // lives; all forms share it.
      static libdecor_frame_interface frameInterface = [] {
        libdecor_frame_interface i{};  // the reserved slots stay empty
        i.configure = &FormSurface::OnFrameConfigure;
        i.close = &FormSurface::OnFrameClose;
        i.commit = &FormSurface::OnFrameCommit;
        i.dismiss_popup = &FormSurface::OnFrameDismissPopup;
        return i;
      }();
      decorFrame_ = libdecor_decorate(context, surface_, &frameInterface, this);
      // If the library gives no frame, the form goes on below as a plain toplevel without
      // decorations.
      if (decorFrame_ != nullptr) {
        libdecor_frame_set_title(decorFrame_, form.Caption.c_str());
        libdecor_frame_set_app_id(decorFrame_, "tryout");
        // The library makes its own xdg_surface and toplevel for this wl_surface, and a surface
        // can't have a second one, so the code below must not run.
        return;
      }
    }
  }
  static const xdg_surface_listener xdgListener = {&FormSurface::OnXdgConfigure};
  static const xdg_toplevel_listener toplevelListener = {&FormSurface::OnConfigure, &FormSurface::OnClose, nullptr,
                                                         nullptr};  // later versions' events: not bound
  xdgSurface_ = xdg_wm_base_get_xdg_surface(system.WmBase(), surface_);
  xdg_surface_add_listener(xdgSurface_, &xdgListener, this);
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
  xdg_toplevel_set_title(toplevel_, form.Caption.c_str());
  xdg_toplevel_set_app_id(toplevel_, "tryout");
  // Requested before any buffer is attached, as the decoration protocol demands; the mode is a
  // wish that the compositor may answer otherwise.
  if (system.Decorations() != nullptr) {
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(system.Decorations(), toplevel_);
    zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
}

// Each object goes before the one it was made from: decoration, toplevel, xdg_surface. The
// wl_surface itself follows in Surface's destructor.
FormSurface::~FormSurface() {
  if (decorFrame_ != nullptr) libdecor_frame_unref(decorFrame_);
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
}

void FormSurface::Show() {
  if (shown_) return;
  shown_ = true;
  // The library does the first commit itself when the frame is mapped.
  if (decorFrame_ != nullptr) {
    libdecor_frame_map(decorFrame_);
    return;
  }
  // The first commit has no buffer: the compositor answers with a configure.
  wl_surface_commit(surface_);
}

// The parent for a popup, whichever of the two ways the form got its toplevel.
xdg_surface* FormSurface::XdgSurface() const {
  return decorFrame_ != nullptr ? libdecor_frame_get_xdg_surface(decorFrame_) : xdgSurface_;
}

void FormSurface::ScaleChanged() { form_.ScaleChanged(); }

// Only notes the size and the activation. The xdg_surface configure that closes the sequence
// applies them in OnXdgConfigure, so nothing is resized halfway.
void FormSurface::OnConfigure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t width, std::int32_t height,
                              wl_array* states) {
  auto* self = static_cast<FormSurface*>(data);
  // Zero: the client chooses, and keeps the form's designed size.
  // Zero: the client chooses, and takes the form's designed size (after a
  // maximised or tiled state ends, say).
  self->pendingSize_ = width > 0 && height > 0 ? TSize{width, height} : self->DesignedSize();
  bool activated = false;
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  // The array's size is in bytes: 12 bytes hold three states.
  for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED) activated = true;
  }
  self->pendingActivated_ = activated;
}

void FormSurface::OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* self = static_cast<FormSurface*>(data);
  // The acknowledgement must go out before the commit that answers this configure, so it comes
  // before the new size is applied.
  xdg_surface_ack_configure(surface, serial);
  self->ApplyConfigure();
}

// The library's counterpart of OnConfigure and OnXdgConfigure in one call: size and activation
// arrive together. If it reports no window state, the last pendingActivated_ stands.
void FormSurface::OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
  auto* self = static_cast<FormSurface*>(data);
  int width = 0;
  int height = 0;
  self->pendingSize_ =
      libdecor_configuration_get_content_size(configuration, frame, &width, &height) && width > 0 && height > 0
          ? TSize{width, height}
          : self->DesignedSize();
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  if (libdecor_configuration_get_window_state(configuration, &state)) {
    self->pendingActivated_ = (state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0;
  }
  // The frame is drawn around this content size, so it uses the same minimum of 1 as
  // ApplyConfigure. The state object is ours and is freed after the commit.
  libdecor_state* content =
      libdecor_state_new(std::max(1, self->pendingSize_.Width), std::max(1, self->pendingSize_.Height));
  libdecor_frame_commit(frame, content, configuration);
  libdecor_state_free(content);
  self->ApplyConfigure();
}

void FormSurface::OnFrameClose(libdecor_frame* /*frame*/, void* data) { OnClose(data, nullptr); }

// The library asks for this when its own state needs a commit of the form's surface; no new buffer
// is attached here.
void FormSurface::OnFrameCommit(libdecor_frame* /*frame*/, void* data) {
  wl_surface_commit(static_cast<FormSurface*>(data)->surface_);
}

void FormSurface::OnFrameDismissPopup(libdecor_frame* /*frame*/, const char* /*seat*/, void* data) {
  auto* self = static_cast<FormSurface*>(data);
  self->system_.PopupDone(self->form_.OpenedPopup());
}

// Both ways of configuring end here. The size is set before Configured(), so that whatever paints
// from then on uses buffers of the new size.
void FormSurface::ApplyConfigure() {
  const TSize size = pendingSize_;
  if (size != logical_) {
    // Moved or resized: an open drop-down no longer sits by its control.
    if (configured_) system_.PopupDone(form_.OpenedPopup());
    SetLogicalSize({std::max(1, size.Width), std::max(1, size.Height)});
    // The new size goes out at once, not after a frame callback that a
    // hidden window may never get: the compositor waits for it.
    DropFrameCallback();
  }
  Configured();
  // A configure repeats the current activation, so only a change reaches the form. activated_ is
  // set first, and a handler that throws is not run again by the next configure.
  if (pendingActivated_ != activated_) {
    activated_ = pendingActivated_;
    try {
      if (activated_) {
        // A form activated with no focused control moves the focus first, before its Activated
        // handler runs.
        if (form_.Focused() == nullptr) form_.FocusNext(false);
        form_.Activated();
      } else {
        form_.Deactivated();
      }
      system_.FormActivation(form_, activated_);
    } catch (const std::exception& e) {
      system_.ReportHandlerError(e.what());
    }
  }
}

// Also reached from OnFrameClose, with a null toplevel, which is not used. Exceptions stop here
// because the caller is a C library.
void FormSurface::OnClose(void* data, xdg_toplevel* /*toplevel*/) {
  auto* self = static_cast<FormSurface*>(data);
  try {
    self->form_.Close();
  } catch (const std::exception& e) {
    self->system_.ReportHandlerError(e.what());
  }
}

// --- PopupSurface -----------------------------------------------------------

PopupSurface::PopupSurface(WaylandWindowSystem& system, TPopupRoot& popup, FormSurface& owner,
                           const TPopupRequest& request)
    : Surface(system, popup), popup_(popup), owner_(owner), request_(request) {
  static const xdg_surface_listener xdgListener = {&PopupSurface::OnXdgConfigure};
  static const xdg_popup_listener popupListener = {&PopupSurface::OnConfigure, &PopupSurface::OnDone,
                                                   nullptr};  // repositioned: not bound
  // It paints at its form's scale until the compositor says otherwise.
  scale_ = owner.SurfaceScale();
  // Taken over with the scale: without it the popup's first output event would make UpdateScale
  // fall back to a whole scale.
  preferred120_ = owner.PreferredScale();
  const TPositioner p = PositionerFor(request);
  xdg_positioner* positioner = xdg_wm_base_create_positioner(system.WmBase());
  xdg_positioner_set_size(positioner, p.size.Width, p.size.Height);
  xdg_positioner_set_anchor_rect(positioner, p.anchor.Left, p.anchor.Top, p.anchor.Width(), p.anchor.Height());
  // Left edges line up in both cases: anchored at the control's left corner, the popup grows to
  // the right, and up or down from there.
  xdg_positioner_set_anchor(positioner, p.above ? XDG_POSITIONER_ANCHOR_TOP_LEFT : XDG_POSITIONER_ANCHOR_BOTTOM_LEFT);
  xdg_positioner_set_gravity(positioner,
                             p.above ? XDG_POSITIONER_GRAVITY_TOP_RIGHT : XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
  std::uint32_t adjust = 0;
  // Each permission holds for one axis: flipping and shrinking are vertical, sliding is
  // horizontal.
  if (p.flip) adjust |= XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y;
  if (p.slide) adjust |= XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X;
  if (p.resize) adjust |= XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_RESIZE_Y;
  xdg_positioner_set_constraint_adjustment(positioner, adjust);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(system.WmBase(), surface_);
  xdg_surface_add_listener(xdgSurface_, &xdgListener, this);
  xdgPopup_ = xdg_surface_get_popup(xdgSurface_, owner.XdgSurface(), positioner);
  xdg_popup_add_listener(xdgPopup_, &popupListener, this);
  // The popup has taken the positioner's values by now, so it isn't needed any longer.
  xdg_positioner_destroy(positioner);
  // Keys and clicks go to it while it is open: on the serial of the click or
  // key that opened it.
  if (system.Seat() != nullptr && system.InputSerial() != 0) {
    // A grab is valid only before the popup is mapped, so it has to precede the first commit
    // below. A serial of 0 means there is no input event to base it on.
    xdg_popup_grab(xdgPopup_, system.Seat(), system.InputSerial());
  }
  // What it asked for, until the compositor answers.
  placed_ = {p.anchor.Left, p.anchor.Bottom, p.anchor.Left + p.size.Width, p.anchor.Bottom + p.size.Height};
  // The guess lies below the anchor, even for a popup asked for above. An anchor of 10,20 to
  // 110,40 and a size of 100 x 60 give 10,40 to 110,100.
  pending_ = placed_;
  SetLogicalSize(p.size);
  popup.SetNative(this);
  wl_surface_commit(surface_);
}

// placed_ is in the owner's logical pixels, so the owner's scale applies and not the popup's:
// 12,20 at 1.5 is 18,30.
TPoint PopupSurface::OriginInOwner() const {
  const float s = owner_.Scale();
  return {RoundToInt(SaturateDevice(static_cast<float>(placed_.Left) * s)),
          RoundToInt(SaturateDevice(static_cast<float>(placed_.Top) * s))};
}

// Lays the list out by placed_, which is the guess from the constructor until the first configure
// replaces it.
void PopupSurface::PlaceAsAsked() {
  popup_.Place(FillBufferWidth(PopupGeometryFor(request_, placed_), buffers_.Size(), scale_.scale));
}

// The popup role goes before its xdg_surface, and both before the wl_surface.
PopupSurface::~PopupSurface() {
  if (xdgPopup_ != nullptr) xdg_popup_destroy(xdgPopup_);
  if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
}

void PopupSurface::ApplyGeometry() {
  // First, because the next line fits the list to buffers_.Size(), which must already be the new
  // one.
  SetLogicalSize({std::max(1, placed_.Width()), std::max(1, placed_.Height())});
  popup_.Place(FillBufferWidth(PopupGeometryFor(request_, placed_), buffers_.Size(), scale_.scale));
  // A new place can change the rows shown while the pixel size stays the same, so everything is
  // marked in any case.
  InvalidateDevice({0, 0, buffers_.Size().Width, buffers_.Size().Height});
}

void PopupSurface::ScaleChanged() {
  // The list fills the new buffer's whole pixels.
  popup_.Place(FillBufferWidth(PopupGeometryFor(request_, placed_), BufferSize(logical_, scale_), scale_.scale));
}

void PopupSurface::OnConfigure(void* data, xdg_popup* /*popup*/, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height) {
  auto* self = static_cast<PopupSurface*>(data);
  // Position and size become edges, relative to the parent surface; they count only once
  // OnXdgConfigure takes them over.
  self->pending_ = {x, y, x + width, y + height};
}

void PopupSurface::OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* self = static_cast<PopupSurface*>(data);
  xdg_surface_ack_configure(surface, serial);
  // Worked out before placed_ and the configured state are updated. The first configure counts as
  // a change even if it grants exactly the guess, so the geometry is applied at least once.
  const bool changed = self->pending_ != self->placed_ || !self->configured_;
  self->placed_ = self->pending_;
  self->Configured();
  if (!changed) return;
  try {
    self->ApplyGeometry();
  } catch (const std::exception& e) {
    self->system_.ReportHandlerError(e.what());
  }
}

void PopupSurface::OnDone(void* data, xdg_popup* /*popup*/) {
  auto* self = static_cast<PopupSurface*>(data);
  // Set before PopupDone, so that the mark is there for whatever the window system does with the
  // popup in that call.
  self->done_ = true;
  self->system_.PopupDone(&self->popup_);
}

}  // namespace ui::wayland
