// The conversion in a child process: the steps run there within the bounds (bounded.h), and what
// they made, or the one line of why not, comes back as one message.
#include <cstring>
#include <utility>

#include "conversion.h"
#include "errors.h"
#include "import.h"

namespace emberglass::tools {
namespace {

// What the child sends back: a tag, then the report and the object's bytes, or the failure's words.
constexpr std::uint8_t conversion_tag = 'C';
constexpr std::uint8_t failure_tag = 'F';

void put_size(std::vector<std::uint8_t>& out, std::size_t size)
{
    const auto value = static_cast<std::uint64_t>(size);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

std::vector<std::uint8_t> conversion_message(const Conversion& conversion)
{
    std::vector<std::uint8_t> out;
    out.push_back(conversion_tag);
    put_size(out, conversion.report.size());
    for (const std::string& line : conversion.report) {
        put_size(out, line.size());
        out.insert(out.end(), line.begin(), line.end());
    }
    out.insert(out.end(), conversion.bytes.begin(), conversion.bytes.end());
    return out;
}

std::vector<std::uint8_t> failure_message(const std::string& text)
{
    std::vector<std::uint8_t> out;
    out.push_back(failure_tag);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// The child's own message, whole: anything else is no conversion.
Conversion conversion_from(const std::string& path, const std::vector<std::uint8_t>& message)
{
    const Failure cut_off("cannot convert " + path + ": the conversion's result is cut off");
    if (message.empty()) {
        throw cut_off;
    }
    if (message[0] == failure_tag) {
        throw Failure(std::string(message.begin() + 1, message.end()));
    }
    std::size_t at = 1;
    const auto take_size = [&] {
        std::uint64_t value = 0;
        if (message.size() - at < sizeof value) {
            throw cut_off;
        }
        std::memcpy(&value, message.data() + at, sizeof value);
        at += sizeof value;
        return value;
    };
    Conversion conversion;
    for (std::uint64_t lines = take_size(); lines > 0; --lines) {
        const std::uint64_t size = take_size();
        if (message.size() - at < size) {
            throw cut_off;
        }
        conversion.report.emplace_back(message.begin() + static_cast<std::ptrdiff_t>(at),
                                       message.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    conversion.bytes.assign(message.begin() + static_cast<std::ptrdiff_t>(at), message.end());
    return conversion;
}

}  // namespace

Conversion convert_model(const std::string& path, const ConversionOptions& options, const Bounds& bounds)
{
    const std::vector<std::uint8_t> file = read_model(path);
    const BoundedResult run = run_bounded(bounds, [&](const MarkStage& mark) {
        try {
            return conversion_message(convert_bytes(path, file, options, mark));
        } catch (const Failure& failure) {
            return failure_message(failure.what());
        }
    });
    if (run.ending != BoundedResult::Ending::finished) {
        throw Failure(ending_refusal(path, run.ending, run.stage, run.crash, bounds));
    }
    Conversion conversion = conversion_from(path, run.bytes);
    check_for_the_demo(conversion);
    return conversion;
}

}  // namespace emberglass::tools
