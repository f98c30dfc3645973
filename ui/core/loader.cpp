/*
 * Walks a stored node tree depth first and builds the matching objects. For each node it creates
 * the object, applies its properties, then descends into its children. Component references are
 * only queued on the way, and are resolved after the walk because they may name something stored
 * later. One Loader serves one call and carries the list of created objects and the queued
 * references; which of root and owner it is given decides what the stored data may contain. Loaded
 * runs last, once nothing more can fail in the loader's own checks.
 */
#include "ui/core/loader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/core/colors.h"

namespace ui {

namespace {

// A component reference waiting for the end of the walk. The offset and path are copied in so that
// a late failure still points at the stored property.
struct Fixup {
  // The object that has the property, not the one referred to; it may be a nested object or a
  // collection item.
  TObject* target;
  const PropInfo* prop;
  std::string name;
  std::size_t offset;
  std::string path;
};

class Loader {
 public:
  // `root` binds fields, events and references (nullptr: none allowed);
  // `owner` owns what is created.
  Loader(TComponent* root, TComponent* owner, std::string source)
      : root_(root), owner_(owner), source_(std::move(source)) {}

  [[noreturn]] void Fail(std::size_t offset, const std::string& path, const std::string& what) const {
    throw EStreamError(source_, offset, path, what);
  }

  // Setters run in stored order, so each one sees the effect of the properties stored before it.
  void Apply(TObject& target, const PropertyList& props, const std::string& path) {
    for (const Property& p : props) ApplyOne(target, p, path);
  }

  // "Size.Width" takes two passes: the first finds Size and steps into that object, the second
  // finds Width there and sets it.
  void ApplyOne(TObject& target, const Property& stored, const std::string& path) {
    TObject* obj = &target;
    std::string_view rest = stored.name;
    // Walk the dotted path through nested objects: Size.Width, TextSettings.Font.Size.
    while (true) {
      // Without a dot this is npos, and substr(0, npos) yields the whole remainder, so plain names
      // need no separate case.
      const std::size_t dot = rest.find('.');
      const std::string_view segment = rest.substr(0, dot);
      const PropInfo* prop = obj->GetClass().FindProperty(segment);
      if (prop == nullptr) {
        Fail(stored.offset, path,
             "unknown property '" + stored.name + "' (" + obj->ClassName() + " has no '" + std::string(segment) + "')");
      }
      if (dot == std::string_view::npos) {
        SetValue(*obj, *prop, stored, path);
        return;
      }
      if (prop->kind != PropKind::Object) {
        Fail(stored.offset, path, "property '" + stored.name + "': '" + prop->name + "' has no sub-properties");
      }
      // Nested objects already exist inside their holder; the loader steps into them and never
      // creates them.
      obj = prop->object(*obj);
      rest = rest.substr(dot + 1);
    }
  }

  // Creates one object of the node's class, owned by the owner, under `parent`.
  TComponent* Create(const ObjectNode& childNode, TVisualObject* parent, const std::string& childPath) {
    const ClassInfo* cls = FindClass(childNode.className);
    if (cls == nullptr || !cls->create) {
      Fail(childNode.offset, childPath, "unknown class '" + childNode.className + "'");
    }
    if (owner_ == nullptr) Fail(childNode.offset, childPath, "children need an owner");
    // Tested before creation, so a clash is reported with its offset and path and leaves no extra
    // object. Unnamed nodes are exempt and may occur any number of times.
    if (!childNode.name.empty() && owner_->FindComponent(childNode.name) != nullptr) {
      Fail(childNode.offset, childPath, "duplicate component name '" + childNode.name + "'");
    }
    TComponent* child = cls->create(owner_);
    child->SetName(childNode.name);
    child->BeginLoading();
    // Recorded before SetParent, so that the cleanup in LoadSubtree also reaches a child whose
    // parenting throws.
    created_.push_back(child);
    if (parent != nullptr) {
      // A component that is not visual is still owned, it just takes no place in the visual tree.
      if (auto* visualChild = DynamicCast<TVisualObject>(child)) visualChild->SetParent(parent);
    }
    return child;
  }

  // Each child is complete with its own subtree before the next sibling is created, so created_
  // lists parents ahead of their descendants. When the parent is not visual the cast gives nullptr
  // and its children stay without a visual parent.
  void CreateChildren(const ObjectNode& node, TComponent& parent, const std::string& path) {
    for (const ObjectNode& childNode : node.children) {
      const std::string childPath = path + "." + NodeLabel(childNode);
      TComponent* child = Create(childNode, DynamicCast<TVisualObject>(&parent), childPath);
      if (!childNode.name.empty() && root_ != nullptr) {
        // A name without a matching field is no error; such a component can still be found through
        // its owner.
        if (const FieldInfo* field = root_->GetClass().FindField(childNode.name)) {
          // assign receives a plain TComponent pointer, so the class has to be verified before the
          // call.
          if (!child->InheritsFrom(*field->fieldClass)) {
            Fail(childNode.offset, childPath,
                 "field '" + field->name + "' is a " + field->fieldClass->name + ", not a " + child->ClassName());
          }
          field->assign(*root_, child);
        }
      }
      Apply(*child, childNode.properties, childPath);
      CreateChildren(childNode, *child, childPath);
    }
  }

  void ResolveReferences() {
    for (const Fixup& f : fixups_) {
      TComponent* target = root_ != nullptr ? root_->FindComponent(f.name) : nullptr;
      // The root is not in its own list of components, so a reference to it needs this second
      // lookup. An owned component of the same name wins.
      if (target == nullptr && root_ != nullptr && root_->Name() == f.name) target = root_;
      if (target == nullptr) {
        Fail(f.offset, f.path, "property '" + f.prop->name + "': no component named '" + f.name + "'");
      }
      if (!target->InheritsFrom(*f.prop->refClass)) {
        Fail(f.offset, f.path,
             "property '" + f.prop->name + "': '" + f.name + "' is a " + target->ClassName() + ", not a " +
                 f.prop->refClass->name);
      }
      f.prop->setComponent(*f.target, target);
    }
  }

  // Every published field of the root must hold a component of its class
  // once the tree is read: the root's code calls through them.
  void CheckFields(const ObjectNode& tree, const std::string& path) const {
    // Fields declared by base classes are checked too, by following the parent links.
    for (const ClassInfo* c = &root_->GetClass(); c != nullptr; c = c->parent) {
      for (const FieldInfo& field : c->fields) {
        TComponent* bound = field.get(*root_);
        // A non-null pointer is not enough: the component must also be owned by this root.
        if (bound == nullptr || bound->Owner() != root_ || !bound->InheritsFrom(*field.fieldClass)) {
          Fail(tree.offset, path,
               "field '" + field.name + "' (" + field.fieldClass->name + ") has no component of that name");
        }
      }
    }
  }

  void FinishLoading() {
    for (TComponent* c : created_) c->Loaded();
  }

  std::vector<TComponent*>& Created() { return created_; }

 private:
  // Adds the stored position to errors raised by setters, which know nothing of the stream.
  void SetValue(TObject& obj, const PropInfo& prop, const Property& stored, const std::string& path) {
    try {
      SetChecked(obj, prop, stored, path);
    } catch (const EStreamError&) {
      // Already carries a position, possibly that of a property inside a collection item; wrapping
      // it again would replace that with the outer one.
      throw;
    } catch (const std::exception& e) {
      // A value the property itself rejects (a malformed record, a bad condition).
      Fail(stored.offset, path, "property '" + stored.name + "': " + e.what());
    }
  }

  // Checks the stored kind and range before calling the setter. Fail does not return, so code
  // after wrongKind() can rely on the kind being right.
  void SetChecked(TObject& obj, const PropInfo& prop, const Property& stored, const std::string& path) {
    const Value& v = stored.Get();
    auto wrongKind = [&] {
      Fail(stored.offset, path,
           "property '" + stored.name + "': expected " + PropKindName(prop.kind) + ", found " + ValueKindName(v.kind));
    };
    switch (prop.kind) {
      case PropKind::Int:
        if (v.kind != ValueKind::Int) wrongKind();
        // Stored integers are wider than the property: 2147483647 passes, 2147483648 is refused
        // instead of being cut down.
        if (v.integer < std::numeric_limits<std::int32_t>::min() ||
            v.integer > std::numeric_limits<std::int32_t>::max()) {
          Fail(stored.offset, path,
               "property '" + stored.name + "': " + std::to_string(v.integer) + " is out of range");
        }
        prop.set(obj, v);
        return;
      case PropKind::UInt:
      case PropKind::Color: {
        std::uint64_t u = 0;
        if (v.kind == ValueKind::UInt) {
          u = v.Unsigned();
        } else if (v.kind == ValueKind::Int && v.integer >= 0) {
          // A negative integer skips this branch and ends in the out of range message below, since
          // its kind is acceptable and only its value is not.
          u = static_cast<std::uint64_t>(v.integer);
        } else if (v.kind == ValueKind::Ident && prop.kind == PropKind::Color) {
          const auto color = ColorFromIdent(v.text);
          if (!color) Fail(stored.offset, path, "property '" + stored.name + "': '" + v.text + "' is not a colour");
          u = *color;
        } else if (v.kind == ValueKind::Int) {
          Fail(stored.offset, path,
               "property '" + stored.name + "': " + std::to_string(v.integer) + " is out of range");
        } else {
          wrongKind();
        }
        // The largest accepted value is 4294967295.
        if (u > std::numeric_limits<std::uint32_t>::max()) {
          Fail(stored.offset, path, "property '" + stored.name + "': " + std::to_string(u) + " is out of range");
        }
        prop.set(obj, Value::UInt(u));
        return;
      }
      case PropKind::Single: {
        float f = 0;
        if (v.kind == ValueKind::Single) {
          // An integer is accepted for a float only up to 2^24 = 16777216, where each whole number
          // still has an exact float. 16777217 would round to 16777216, so it is refused as a
          // wrong kind.
          f = v.single;
        } else if (v.kind == ValueKind::Int && std::abs(v.integer) <= (std::int64_t{1} << 24)) {
          f = static_cast<float>(v.integer);
        } else {
          wrongKind();
        }
        // Keeps NaN and infinity from reaching the setter.
        if (!std::isfinite(f)) Fail(stored.offset, path, "property '" + stored.name + "': value is not finite");
        prop.set(obj, Value::Single(f));
        return;
      }
      case PropKind::Bool:
        if (!v.IsBool()) wrongKind();
        prop.set(obj, v);
        return;
      case PropKind::String:
        if (v.kind != ValueKind::String) wrongKind();
        prop.set(obj, v);
        return;
      case PropKind::Strings:
        if (v.kind != ValueKind::StringList) wrongKind();
        prop.set(obj, v);
        return;
      case PropKind::Binary:
        if (v.kind != ValueKind::Binary) wrongKind();
        prop.set(obj, v);
        return;
      case PropKind::Enum: {
        if (v.kind != ValueKind::Ident) wrongKind();
        const int ordinal = prop.enumInfo->Find(v.text);
        if (ordinal < 0) {
          Fail(stored.offset, path,
               "property '" + stored.name + "': '" + v.text + "' is not a value of " +
                   std::string(prop.enumInfo->typeName));
        }
        // The setter takes the ordinal, not the identifier.
        prop.set(obj, Value::Int(ordinal));
        return;
      }
      case PropKind::Set: {
        if (v.kind != ValueKind::Set) wrongKind();
        // One bit per ordinal: identifiers with ordinals 0 and 3 give 1 + 8 = 9. An empty set
        // gives 0, and a repeated identifier changes nothing.
        std::int64_t mask = 0;
        for (const std::string& ident : v.list) {
          const int ordinal = prop.enumInfo->Find(ident);
          // The mask is limited to 32 bits, so higher ordinals are refused like unknown names.
          if (ordinal < 0 || ordinal >= 32) {
            Fail(stored.offset, path,
                 "property '" + stored.name + "': '" + ident + "' is not a value of " +
                     std::string(prop.enumInfo->typeName));
          }
          mask |= std::int64_t{1} << ordinal;
        }
        prop.set(obj, Value::Int(mask));
        return;
      }
      case PropKind::Collection: {
        if (v.kind != ValueKind::Collection) wrongKind();
        auto* collection = static_cast<TCollection*>(prop.object(obj));
        // Stored items replace the present ones, so an empty stored list empties the collection.
        collection->Clear();
        for (std::size_t i = 0; i < v.items.size(); ++i) {
          Apply(collection->Add(), v.items[i], path + "." + stored.name + "[" + std::to_string(i) + "]");
        }
        return;
      }
      case PropKind::Object:
        // Reached when a name stops at the object itself, such as "Size" without ".Width".
        Fail(stored.offset, path, "property '" + stored.name + "' is an object; set its sub-properties instead");
      case PropKind::Component:
        if (v.kind != ValueKind::Ident) wrongKind();
        if (root_ == nullptr)
          Fail(stored.offset, path, "property '" + stored.name + "': references need a root component");
        // Only the name is noted here; the setter runs in ResolveReferences. The addresses of the
        // object and the property must stay valid until then.
        fixups_.push_back(Fixup{&obj, &prop, v.text, stored.offset, path});
        return;
      case PropKind::Event: {
        if (v.kind != ValueKind::Ident) wrongKind();
        if (root_ == nullptr) Fail(stored.offset, path, "property '" + stored.name + "': events need a root component");
        // Events can be bound at once, unlike references, because the root and its methods exist
        // before the walk starts.
        const MethodInfo* method = root_->GetClass().FindMethod(v.text);
        if (method == nullptr) {
          Fail(stored.offset, path,
               "event '" + stored.name + "': " + root_->ClassName() + " has no published method '" + v.text + "'");
        }
        prop.setEvent(obj, method->bind(*root_));
        return;
      }
    }
  }

  TComponent* root_;
  TComponent* owner_;
  std::string source_;
  std::vector<TComponent*> created_;
  std::vector<Fixup> fixups_;
};

}  // namespace

void LoadRootComponent(TComponent& root, const ObjectNode& tree, const std::string& source) {
  // Compared before the root is touched, so a mismatch leaves it unchanged.
  if (tree.className != root.ClassName()) {
    throw EStreamError(source, tree.offset, tree.name,
                       "the stream holds a " + tree.className + ", expected a " + root.ClassName());
  }
  Loader loader(&root, &root, source);
  const std::string path = tree.name.empty() ? root.ClassName() : tree.name;
  root.SetName(tree.name);
  root.BeginLoading();
  // The root was not made by Create, so it is added by hand, in first place, to get its Loaded
  // call.
  loader.Created().push_back(&root);
  loader.Apply(root, tree.properties, path);
  loader.CreateChildren(tree, root, path);
  // References and fields are settled before any Loaded runs, so those overrides can use both.
  loader.ResolveReferences();
  loader.CheckFields(tree, path);
  // The components finish in the order they were read and the root last, so
  // the root's Loaded sees a whole tree.
  auto& created = loader.Created();
  // Moves the first entry to the end: root, A, B becomes A, B, root.
  std::rotate(created.begin(), created.begin() + 1, created.end());
  loader.FinishLoading();
}

void ReadRootComponent(TComponent& root, std::span<const std::uint8_t> data, const std::string& source) {
  // The stream is parsed in full first, so a parse error leaves the root untouched.
  LoadRootComponent(root, ReadComponentStream(data, source), source);
}

void ApplyProperties(TObject& target, const PropertyList& props, const std::string& source, const std::string& path) {
  // With no root, events and references fail in SetChecked. The target gets neither BeginLoading
  // nor Loaded from here.
  Loader loader(nullptr, nullptr, source);
  loader.Apply(target, props, path);
}

TComponent* LoadSubtree(TComponent& owner, TVisualObject* parent, const ObjectNode& tree, const std::string& source,
                        const std::string& path) {
  // Without a root no reference can be queued, so there is nothing to resolve after the walk.
  Loader loader(nullptr, &owner, source);
  const std::string self = NodeLabel(tree);
  const std::string rootPath = path.empty() ? self : path;
  // Bound outside the try block so that the handler sees whatever exists at the moment of failure.
  // A top holding A (with child A1) and B is listed as top, A, A1, B; both loops below walk it
  // backwards: B, A1, A, top.
  std::vector<TComponent*>& created = loader.Created();
  try {
    TComponent* top = loader.Create(tree, parent, rootPath);
    loader.Apply(*top, tree.properties, rootPath);
    loader.CreateChildren(tree, *top, rootPath);
    // Every object finishes after all the objects below it.
    for (auto it = created.rbegin(); it != created.rend(); ++it) (*it)->Loaded();
    return top;
  } catch (...) {
    // Nothing half-built stays with the owner. The first object created is
    // the top; deleting it last keeps parents alive while children go.
    for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
    throw;
  }
}

}  // namespace ui
