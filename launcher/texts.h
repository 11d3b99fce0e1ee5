// Every text the launcher shows its user, in one table (texts.cpp, UTF-8). The launch steps' own
// texts stand exactly as the launcher has always shown them; the texts added since follow them in
// the same language.
#pragma once

#include <initializer_list>
#include <string>

namespace kestrel {

enum class Text {
    // The launch steps, in their order.
    CreateVmFailed,
    ClassLoaderMissing,
    GetSystemClassLoaderMissing,
    GetSystemClassLoaderFailed,
    ToolkitNotDefined,
    LoaderNotDefined,
    LoadMissing,
    MainClassLoadFailed,
    MainMissing,
    NativeNotRegistered,
    // No runtime of the version MINJAVA asks for: the version, then what was found.
    VersionNeeded,      // %1: the major version
    NoRuntimeFound,     //
    RuntimesFound,      //
    RuntimeOfVersion,   // %1: its folder, %2: its major version, %3: where it was found
    RuntimeOfNoVersion, // %1: its folder, %2: where it was found
    NoFolder,           // a registered runtime without a folder
    FoundBesideExecutable,
    FoundInRegistry,
    // A VM library of the other processor width. %1: the library, %2: its width, %3: the program's.
    WidthMismatch,
};

// The text in the core's encoding (the locale's character set on POSIX, UTF-8 on Windows).
// Converted once, on first use; never destroyed, so any thread may show one during exit.
const std::string& text(Text id);

// The text with %1, %2, ... replaced by `args` (texts of the core's encoding).
std::string text(Text id, std::initializer_list<std::string> args);

// The box of a VM that was not created: its launch step's text, then, after an empty line, why
// (when `reason` is not empty).
std::string createVmFailedBecause(const std::string& reason);

} // namespace kestrel
