// The platform's own style sources and how a control takes its style.
//
// A control looks its style up (ui/styles/lookup.h) in its form's style book,
// then in the platform's active style, then in the global pool; when the name
// is empty or found nowhere, its default style names in the style book, then
// in the active style. It paints its own copy of what it found.
#pragma once

#include <functional>
#include <string>

#include "ui/controls/control.h"
#include "ui/graphics/multires.h"
#include "ui/styles/stylecontainer.h"

namespace ui {

// The resource that holds the active style's style stream.
inline constexpr char kActiveStyleResource[] = "ACTIVESTYLE";
// The bitmap that the active style and the form's styles cut their images from.
inline constexpr char kSkinBitmapName[] = "Windows 10 Desktopstyle.png";

// The global pool of style resources: bitmaps by name. The skin bitmap is
// read from the resources (ui/core/resources.h) when it is first asked for.
class TStylePool : public IStyleSource {
 public:
  TComponent* FindStyleResource(std::string_view name) const override;
  // Adds a bitmap under a name (replacing one of the same name).
  void AddBitmap(const std::string& name, TBitmap bitmap);
  void AddBitmap(const std::string& name, TMultiResBitmap versions);
  // Forgets everything (the next lookup reads the resources again).
  void Clear();
  // Counts the changes of what the pool holds (objects found in it before
  // a change may be gone).
  std::uint64_t Generation() const;

 private:
  std::vector<TComponent*> Items() const;
};

TStylePool& GlobalStylePool();

// The platform's active style, read from kActiveStyleResource on first use
// (an EStreamError if its index is bad; empty when there is none). Each of
// its styles is built when a control first asks for it, and a damaged one
// throws then; BuildAll checks them all.
const TStyleContainer& ActiveStyle();
// Drops the active style so that it is read again (tests).
void ResetActiveStyle();

// The sources a control looks in, in order.
TStyleChain StyleChainFor(const TControl& control);

// A style that could not be applied while painting is reported here, once
// per control. The default handler writes to standard error.
void SetStyleProblemHandler(std::function<void(const std::string&)> handler);
void ReportStyleProblem(const std::string& message);

// The colour of the brush part named `name` (its StyleName, without regard
// to letter case) in `style`, or `fallback` when it has none.
TAlphaColor BrushColorOf(TVisualObject& style, std::string_view name, TAlphaColor fallback);

}  // namespace ui
