// kestrel-pack: writes a launcher executable with named resources from the launcher stub or from
// an already packed executable.
#pragma once

#include <string>
#include <vector>

namespace kestrel::pack {

struct Operation {
    enum Kind { File, Text, Remove, Flag } kind;
    std::string name;
    std::string value; // path of --file, text of --text, word of --flag
};

struct Request {
    std::string in;
    std::string out;
    std::vector<Operation> operations;
};

// Parses `kestrel-pack IN OUT [--file NAME PATH]... [--text NAME TEXT]... [--remove NAME]...
// [--flag WORD]...`; --flag adds WORD (such as LAZY or CDS) to the EXTFLAGS text.
// False with a message in `error` on a malformed command line.
bool parseArguments(const std::vector<std::string>& args, Request& request, std::string& error);

// Carries the request out. Every check comes before OUT is touched: on failure nothing is
// written and `error` says why.
bool run(const Request& request, std::string& error);

} // namespace kestrel::pack
