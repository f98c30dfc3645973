// The readable source of stored forms and styles.
//
//   # comment
//   TForm1 Form1 {                      class, then the object's name (optional)
//     Caption = "Form1"                 string
//     Left = 540                        integer; 1.5 is a single
//     Color = 0xFF0000FF                unsigned integer (hexadecimal)
//     Visible = False                   boolean (True / False)
//     Position = Designed               identifier (enumeration, reference, event)
//     FormFactor.Devices = [Desktop]    set of identifiers
//     Items.Strings = ("123", "234")    string list
//     Data = hex(08 04 00 00 00)        binary, as hex bytes
//     ResourcesBin = styles("a.style")  binary: the style stream of these style sources
//     Styles = { item { ... } }         collection; each item holds properties
//     TComboBox ComboBox1 { ... }       a child object
//   }
//
// Properties keep the order in which they are written, and so do children.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ui/core/stream.h"

namespace formc {

class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one object tree. `file` is used in error messages and to find the
// files that styles(...) names (relative to the file's folder).
ui::ObjectNode ParseSource(const std::string& text, const std::filesystem::path& file);
ui::ObjectNode ParseSourceFile(const std::filesystem::path& file);

// The style stream of these style source files, each indexed under its
// root's StyleName, in the order given.
std::vector<std::uint8_t> CompileStyles(const std::vector<std::string>& files);

// Writes a tree back as source text (binaries as hex).
std::string PrintSource(const ui::ObjectNode& root);

}  // namespace formc
