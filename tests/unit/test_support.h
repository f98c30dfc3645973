// Shared helpers for the unit tests.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/resources.h"
#include "ui/core/stream.h"

std::span<const ui::LinkedResource> LinkedForms();

namespace testing_support {

// The compiled stored form, as linked into the program.
inline std::vector<std::uint8_t> FormStream() {
  ui::LinkedResources resources(LinkedForms());
  auto data = resources.Find("TFORM1");
  return data ? std::vector<std::uint8_t>(data->begin(), data->end()) : std::vector<std::uint8_t>{};
}

// An unnamed stored object, as the stream reader builds it.
inline ui::ObjectNode Node(const char* cls, ui::PropertyList props, std::vector<ui::ObjectNode> children = {}) {
  ui::ObjectNode n;
  n.className = cls;
  n.properties = std::move(props);
  n.children = std::move(children);
  return n;
}

}  // namespace testing_support
