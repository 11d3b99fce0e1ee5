/*
 * Parses the packer's command line into a request and carries it out on an executable held in
 * memory. parseArguments queues the operations in the order given; run splits IN into its stub and
 * the resource block that may follow, applies the queue to the block's entries, builds a new block
 * and writes stub and block to OUT. Errors travel as a false return with a message in `error`, and
 * the first one ends the work.
 */
#include "pack.h"

#include "../resource_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace kestrel::pack {
namespace {

using Bytes = std::vector<unsigned char>;

// The stub's marker, kept reversed here so that this tool's own binary does not carry it.
std::string stubMarker() {
    std::string m = "1/BUTS-REHCNUAL-LERTSEK";
    std::reverse(m.begin(), m.end());
    return m;
}

bool readFile(const std::string& path, Bytes& out, std::string& error) {
    // Cleared because a path that exists but is no regular file, such as a folder, can fail the
    // check below without setting errno; the message then carries no stale reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// isValidName alone decides; the tests after it only choose the message.
bool checkName(const std::string& name, std::string& error) {
    if (resblock::isValidName(name)) return true;
    if (name.empty())
        error = "empty resource name";
    else if (name.size() > resblock::maxNameLength)
        error = "resource name longer than 32 characters: " + name;
    else
        error = "resource name outside printable ASCII: " + name;
    return false;
}

} // namespace

// Options start at index 2, and each step passes the option and its operands: with `IN OUT --text
// A hi --remove B`, i goes 2, 5, 7. Operands are taken as they stand, so a value may begin with
// dashes. After a failure `request` can be partly filled.
bool parseArguments(const std::vector<std::string>& args, Request& request, std::string& error) {
    if (args.size() < 2) {
        error = "usage: kestrel-pack IN OUT [--file NAME PATH]... [--text NAME TEXT]... "
                "[--remove NAME]... [--flag WORD]...";
        return false;
    }
    request.in = args[0];
    request.out = args[1];
    for (std::size_t i = 2; i < args.size();) {
        const std::string& option = args[i];
        // Remove is the starting kind, which is why the `--remove` branch sets only its operand
        // count.
        Operation op{Operation::Remove, {}, {}};
        std::size_t operands;
        if (option == "--file") {
            op.kind = Operation::File;
            operands = 2;
        } else if (option == "--text") {
            op.kind = Operation::Text;
            operands = 2;
        } else if (option == "--remove") {
            operands = 1;
        } else if (option == "--flag") {
            op.kind = Operation::Flag;
            operands = 1;
        } else {
            error = "unknown option: " + option;
            return false;
        }
        // i is below args.size(), so the subtraction cannot wrap. With `--file NAME` as the last
        // two words, 1 is left where 2 are needed.
        if (args.size() - i - 1 < operands) {
            error = option + " needs " + (operands == 2 ? "NAME and a value" : "NAME");
            return false;
        }
        op.name = args[i + 1];
        if (operands == 2) op.value = args[i + 2];
        // The single operand of `--flag` was read as a name; it becomes the value and the
        // operation targets EXTFLAGS. Blanks and tabs are refused because run joins the words with
        // blanks.
        if (op.kind == Operation::Flag) {
            op.value = op.name;
            op.name = "EXTFLAGS";
            if (op.value.empty() || op.value.find_first_of(" \t") != std::string::npos) {
                error = "--flag needs one word";
                return false;
            }
        }
        if (!checkName(op.name, error)) return false;
        request.operations.push_back(std::move(op));
        i += 1 + operands;
    }
    return true;
}

// IN and the `--file` paths are read completely before the first byte is written, so any of them
// may be the same path as OUT.
bool run(const Request& request, std::string& error) {
    Bytes input;
    if (!readFile(request.in, input, error)) return false;

    // An already packed executable: its stub part and its entries.
    std::size_t stubSize = input.size();
    std::vector<resblock::Item> items;
    // A file too short for a trailer, or without the trailer's magic, counts as a bare stub. Once
    // the magic is there, a trailer or manifest that does not parse is an error, so that a broken
    // block is not carried along as part of the stub.
    if (input.size() >= resblock::trailerSize) {
        const unsigned char* tail = input.data() + input.size() - resblock::trailerSize;
        if (std::memcmp(tail, "KSTRLRES", 8) == 0) {
            resblock::Trailer trailer;
            std::vector<resblock::Entry> entries;
            if (!resblock::parseTrailer(tail, input.size(), trailer) ||
                !resblock::parseManifest(input.data() + trailer.blockStart + trailer.dataSize,
                                         trailer, entries)) {
                error = request.in + " has a damaged resource block";
                return false;
            }
            // The old block is dropped here and rebuilt from its entries, so repacking does not
            // stack blocks: with a 1000-byte stub and a 300-byte block, stubSize falls from 1300
            // to 1000. Entry offsets count from blockStart.
            stubSize = std::size_t(trailer.blockStart);
            const unsigned char* data = input.data() + trailer.blockStart;
            for (const resblock::Entry& e : entries)
                items.push_back({e.name, Bytes(data + e.offset, data + e.offset + e.size)});
        }
    }
    // Only the stub part is searched: a marker inside a resource's data does not count.
    const std::string marker = stubMarker();
    if (std::search(input.begin(), input.begin() + std::ptrdiff_t(stubSize), marker.begin(),
                    marker.end()) == input.begin() + std::ptrdiff_t(stubSize)) {
        error = request.in + " is not a kestrel launcher stub";
        return false;
    }

    for (const Operation& op : request.operations) {
        auto existing = std::find_if(items.begin(), items.end(),
                                     [&](const resblock::Item& it) { return it.name == op.name; });
        if (op.kind == Operation::Remove) {
            if (existing != items.end()) items.erase(existing);
            continue;
        }
        Bytes bytes;
        // With "LAZY" and its NUL stored, `--flag CDS` gives "LAZY CDS" and a new NUL. Without an
        // entry the text starts empty and gets no leading blank.
        if (op.kind == Operation::Flag) {
            // The word joins the flags text that is there (up to its terminator).
            std::string text;
            if (existing != items.end())
                text.assign(existing->bytes.begin(),
                            std::find(existing->bytes.begin(), existing->bytes.end(), '\0'));
            if (!text.empty()) text += ' ';
            text += op.value;
            bytes.assign(text.begin(), text.end());
            bytes.push_back('\0');
        } else if (op.kind == Operation::File) {
            if (!readFile(op.value, bytes, error)) return false;
        } else {
            bytes.assign(op.value.begin(), op.value.end());
            bytes.push_back('\0'); // texts are stored with their terminator
        }
        if (existing != items.end())
            existing->bytes = std::move(bytes);
        else
            items.push_back({op.name, std::move(bytes)});
    }

    // Summed in 64 bits, so that the total cannot wrap below the limit it is compared with.
    std::uint64_t total = 0;
    for (const resblock::Item& it : items) total += it.bytes.size() + it.name.size() + 9;
    if (total > 0xFFFFFFF0u) {
        error = "resources too large (over 4 GiB)";
        return false;
    }
    const Bytes block = resblock::build(items);

    // Written beside OUT, then renamed over it: a failed write leaves OUT as it was.
    const std::string temp = request.out + ".kestrel-pack.tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(stubSize));
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        // Closing flushes what is still buffered, so the test after it also catches a disk that
        // fills up only now.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            error = "cannot write " + request.out;
            return false;
        }
    }
    if (chmod(temp.c_str(), 0755) != 0 || std::rename(temp.c_str(), request.out.c_str()) != 0) {
        // The message is built before the temporary file is removed, since that call may change
        // errno.
        error = "cannot write " + request.out + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kestrel::pack
