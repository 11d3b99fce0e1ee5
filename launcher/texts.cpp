/*
 * Turns a Text value into the message shown to the user. The value is the index into a UTF-8
 * table, which the first lookup converts whole to the core's encoding; later lookups return
 * references into that converted copy. The overload with arguments fills a looked-up pattern, and
 * the failed-creation message is built on the plain lookup.
 */
#include "texts.h"

#include "platform/platform.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace kestrel {
namespace {

// In the order of Text. \r\n ends a line of a box, as it does in the launch steps' texts.
const char* const table[] = {
    "JavaVM を作成できませんでした。",
    "ClassLoader が見つかりません。",
    "Fail to find method: ClassLoader#getSystemClassLoader()\n",
    "Fail to execute method: ClassLoader#getSystemClassLoader()\n",
    "Fialed to define class: Toolkit\n",
    "Fail to define class: Loader\n",
    "Fail to find method: Loader#load(byte[])\n",
    "メインクラスのロードに失敗しました。\r\n",
    "main が実装されていません。",
    "Fail to regist native method: UncaughtException\n",

    "このプログラムには Java %1 以降が必要です。",
    "Java ランタイムが見つかりませんでした。",
    "見つかった Java ランタイム:",
    "%1: Java %2 (%3)",
    "%1: バージョン不明 (%2)",
    "(フォルダなし)",
    "実行ファイルの隣",
    "レジストリ",

    "Java ランタイムのビット数が合いません。\r\n"
    "%1 は %2 ビット版ですが、このプログラムは %3 ビット版です。\r\n"
    "%3 ビット版の Java ランタイムを使ってください。",
};
// Catches a missing or surplus entry, not a swapped pair; WidthMismatch must stay the last
// enumerator.
static_assert(std::size(table) == std::size_t(Text::WidthMismatch) + 1, "one text for each Text");

} // namespace

const std::string& text(Text id) {
    static const std::vector<std::string>& converted = *[] {
        auto* texts = new std::vector<std::string>;
        for (const char* utf8 : table) texts->push_back(platform::fromUtf8(utf8));
        return texts;
    }();
    return converted[std::size_t(id)];
}

std::string text(Text id, std::initializer_list<std::string> args) {
    const std::string& pattern = text(id);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // The digit after the current character, counted from 0: in "%3" it gives 2, replaced only
        // if there are three arguments. A character below '1' wraps to a huge value, and the last
        // character gets args.size(), so both fail the test below and are copied as they stand.
        const std::size_t n = i + 1 < pattern.size() ? std::size_t(pattern[i + 1] - '1') : args.size();
        if (c == '%' && n < args.size()) {
            // Inserted text is not scanned again, so a "%1" inside a folder name stays literal.
            out += *(args.begin() + n);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string createVmFailedBecause(const std::string& reason) {
    std::string message = text(Text::CreateVmFailed);
    if (!reason.empty()) message += "\r\n\r\n" + reason;
    return message;
}

} // namespace kestrel
