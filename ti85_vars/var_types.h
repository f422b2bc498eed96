// TI-85 variable type codes: the word that status texts show for each code,
// and the letter of the default "Save As" mask for a single variable of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct VarType {
  std::string_view name;  // the word of the status texts
  char maskLetter;        // last letter of "*.85?", or 0 when the type has none
};

// One row per type code 0x00 to 0x31.
inline constexpr std::array<VarType, 50> VarTypeTable = {{
    {"real", 'n'},          {"complex", 'c'},       {"vector", 'v'},
    {"vector", 'v'},        {"list", 'l'},          {"list", 'l'},
    {"matrix", 'm'},        {"matrix", 'm'},        {"constant", 'k'},
    {"constant", 'k'},      {"equation", 'e'},      {"range", 'r'},
    {"string", 's'},        {"graphics", 'd'},      {"graphics", 'd'},
    {"graphics", 'd'},      {"graphics", 'd'},      {"picture", 'i'},
    {"program", 'p'},       {"range", 'r'},         {"???", 0},
    {"range", 'r'},         {"range", 'r'},         {"range", 'r'},
    {"range", 'r'},         {"range", 'r'},         {"range", 'r'},
    {"range", 'r'},         {"???", 0},             {"memory backup", 'b'},
    {"???", 0},             {"???", 0},             {"real", 0},
    {"list", 0},            {"matrix", 0},          {"equation", 0},
    {"???", 0},             {"program", 0},         {"program", 0},
    {"PIC?", 0},            {"???", 0},             {"???", 0},
    {"???", 0},             {"window", 0},          {"Zsto", 0},
    {"Table", 0},           {"???", 0},             {"memory backup", 0},
    {"?", 0},               {"DATA-part", 0},
}};

// The only type code that marks a memory backup (0x2F is an ordinary variable).
inline constexpr std::uint8_t BackupTypeCode = 0x1D;

// The word for codes past the table.
inline constexpr std::string_view UnknownTypeName = "unknown";

// The status-text word of any type code.
std::string_view VarTypeName(std::uint8_t typeCode);

// The mask-letter of a type code, 0 when it has none.
char VarTypeMaskLetter(std::uint8_t typeCode);

// The default mask of the "Save As" dialog for a transfer whose first header
// has this type code: "*.85b" for a backup, "*.85g" for more than one
// variable, else the type's own "*.85" letter, or "*.85*" when it has none.
std::string DefaultSaveMask(std::uint8_t firstTypeCode, int headerCount);

// The mask of the "Send" dialog: any variable file.
inline constexpr std::string_view SendMask = "*.85*";
