// The listing of a tape's inventory: text for people in columns as wide as the widest name
// (written at the end of the tape), or one JSON document with stable keys written as the entries
// come. Both are UTF-8, names shown as morvane-ls
// shows them (escaped in the text; in JSON as the machine's characters beside their bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/json_writer.h"
#include "tools/tape_inventory.h"

// The value of the JSON document's "version" key; it changes only when a key changes meaning or
// goes away.
constexpr int TAPE_JSON_VERSION = 1;

class TextListing final : public InventorySink {
public:
    TextListing(std::FILE* out, TapeKind kind, const char* tape_path);
    void version(const VersionEntry& entry) override;
    void basic(const BasicEntry& entry) override;
    void machine(const MachineEntry& entry) override;
    void other(const OtherEntry& entry) override;
    void finished(const TapeSummary& summary) override;

private:
    struct Row {
        std::string lead;  // the place and the kind, padded
        std::string name;
        std::string size;
        std::string detail;
    };
    void line(const TapePlace& place, const char* kind, const std::string& name, const std::string& size,
              const std::string& detail);
    void print_rows() const;
    std::FILE* out_;
    TapeKind kind_;
    std::vector<Row> rows_;
    std::size_t name_columns_;  // the widest name so far, and never narrower than a six-byte name
};

class JsonListing final : public InventorySink {
public:
    JsonListing(std::FILE* out, TapeKind kind, const char* tape_path);
    void version(const VersionEntry& entry) override;
    void basic(const BasicEntry& entry) override;
    void machine(const MachineEntry& entry) override;
    void other(const OtherEntry& entry) override;
    void finished(const TapeSummary& summary) override;

private:
    void open_entry(const char* kind, const TapePlace& place);
    tools::JsonWriter json_;
    TapeKind kind_;
};

// A tape file name as the listing shows it: decoded as morvane-ls decodes names, "" when empty.
std::string tape_name_text(const TapeFileName& name);
// Where an entry stands, in words: "record 12 (0:03.50)" or "offset 1234".
std::string place_text(TapeKind kind, const TapePlace& place);
// Tape time from T88 ticks: minutes, seconds and hundredths, "12:03.50".
std::string tape_time(std::uint64_t ticks);
// What morvane does with a BASIC file, in words ("tokenised, stored as HELLO.001").
std::string basic_detail(const BasicEntry& entry);
// A machine-code file in words ("load C000-C0FF, 2 blocks, checksums hold").
std::string machine_detail(const MachineCodeFile& file);

// A tape file name as a file name stem that is safe on any POSIX file system and never leaves
// the folder it is made in: ASCII letters, digits and "-_+=@#!$&(),;~^[]{}'" stay, the half-width
// katakana become their UTF-8 characters, and every other byte (a dot, a slash, a space, a
// control byte, "%") becomes %XX. Empty for an empty name.
std::string safe_file_stem(const TapeFileName& name);
