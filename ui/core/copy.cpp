#include "ui/core/copy.h"

#include "ui/core/errors.h"

namespace ui {

namespace {

void CopyClassProperties(const ClassInfo& cls, const TObject& from, TObject& to) {
  // The class's own properties first, then its bases': a derived record (a
  // control size's PlatformDefault) comes before the values it would reset.
  for (const PropInfo& p : cls.properties) {
    switch (p.kind) {
      case PropKind::Object: CopyProperties(*p.object(const_cast<TObject&>(from)), *p.object(to)); break;
      case PropKind::Collection: {
        auto& src = static_cast<TCollection&>(*p.object(const_cast<TObject&>(from)));
        auto& dst = static_cast<TCollection&>(*p.object(to));
        dst.Clear();
        for (std::size_t i = 0; i < src.Count(); ++i) CopyProperties(src.Item(i), dst.Add());
        break;
      }
      case PropKind::Component:
      case PropKind::Event: break;
      default:
        if (p.IsValue()) p.set(to, p.get(from));
        break;
    }
  }
  if (cls.parent != nullptr) CopyClassProperties(*cls.parent, from, to);
}

}  // namespace

void CopyProperties(const TObject& from, TObject& to) {
  if (&from.GetClass() != &to.GetClass()) {
    throw EArgumentError("cannot copy a " + from.ClassName() + " onto a " + to.ClassName());
  }
  CopyClassProperties(from.GetClass(), from, to);
}

TComponent* CloneTree(const TComponent& src, TComponent& owner, TVisualObject* parent, std::ptrdiff_t index) {
  const ClassInfo& cls = src.GetClass();
  if (!cls.create) throw EArgumentError(cls.name + " cannot be created by name");
  TComponent* copy = cls.create(&owner);
  try {
    CopyProperties(src, *copy);
    auto* visualCopy = DynamicCast<TVisualObject>(copy);
    if (visualCopy != nullptr) {
      if (parent != nullptr) visualCopy->SetParent(parent, index);
      for (TVisualObject* child : static_cast<const TVisualObject&>(src).Children()) {
        CloneTree(*child, owner, visualCopy);
      }
    }
  } catch (...) {
    // Children made so far stay with the owner, which frees them with itself.
    delete copy;
    throw;
  }
  return copy;
}

}  // namespace ui
