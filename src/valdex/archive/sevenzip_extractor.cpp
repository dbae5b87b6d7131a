#include <archive.h>
#include <archive_entry.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brix/errors/interrupt.h"
#include "brix/value/value.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/background_writer.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/libarchive_reader.h"
#include "valdex/archive/listed_names.h"
#include "valdex/archive/member_name.h"
#include "valdex/archive/member_writer.h"
#include "valdex/archive/sevenzip_callback.h"
#include "valdex/archive/utf8_locale.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {
constexpr std::size_t READ_BLOCK_SIZE = 1024 * 1024;

// Reads the current member's data and drops it. libarchive's own pass over
// a member not read (within the call for the next header) decodes it in one
// go, however large it claims to be, where Ctrl+C can't reach it.
void pass_over(archive* reader, const fs::path& archive_path) {
    for_each_data_block(reader, archive_path, [](const void*, std::size_t, std::uint64_t) {}, {});
}
}  // namespace

ExtractResult extract_7z_archive(const fs::path& archive_path, const fs::path& dest_dir,
                                 ExtractCallback* callback,
                                 const std::optional<std::vector<WantedMember>>& listed) {
    ExtractCallback silent;
    ExtractCallback& report = callback ? *callback : silent;
    const Utf8LocaleScope
        utf8_names;  // before the reader: it keeps the character set it first sees
    ArchiveReader reader(archive_read_new());
    archive_read_support_format_7zip(reader.get());
    // The 7z reader seeks (its index sits at the end), so it reads the file itself.
    open_archive_file(reader.get(), archive_path, READ_BLOCK_SIZE);
    report.report_start_preparation();
    std::optional<ListedNames> listed_names;
    std::unordered_map<std::string, std::size_t> listed_index;  // a repeated name: its first
    if (listed) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < listed->size(); ++i)
            if (listed_index.emplace((*listed)[i].name, i).second)
                names.push_back((*listed)[i].name);
        listed_names.emplace(names, ListedNames::Reading::Composed);
    }
    DestinationTree tree(dest_dir);
    // This thread decodes; the files are written on the writer's thread meanwhile.
    BackgroundWriter writer(tree);
    // A member not written is still read through (see pass_over).
    const auto refuse = [&](std::string member, std::string reason, std::string summary) {
        report.report_warning(reason);
        writer.refuse(std::move(member), std::move(reason), std::move(summary));
        pass_over(reader.get(), archive_path);
    };
    // After a full disk nothing more can be written: the rest is not decoded.
    while (!writer.full()) {
        brix::check_interrupt();
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) throw_archive_error(reader.get(), archive_path);
        const std::string raw_name = entry_name(entry);
        const auto name = normalize_member_name(raw_name);
        if (!name) {
            refuse(raw_name,
                   brix::quote_text(raw_name) + ": the name leads outside the destination",
                   "the name leads outside the destination");
            continue;
        }
        if (archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry)) {
            writer.directory(*name);
            continue;
        }
        if (auto reason = refusal_reason(entry)) {
            refuse(*name, *name + ": " + *reason, *reason);
            continue;
        }
        std::string target = *name;
        std::optional<brix::os::FileTime> mtime = entry_mtime(entry);
        std::optional<std::uint64_t> max_size;
        std::optional<std::size_t> key;
        std::optional<std::string> xxh64;
        if (listed) {
            // Written under the listed name it stands for (see ListedNames).
            const auto match = listed_names->find(*name);
            if (match.ambiguous) {
                refuse(*name,
                       *name + ": several listed names differ only in the " +
                           "composition of their characters",
                       "several listed names differ only in the composition of their characters");
                continue;
            }
            if (!match.name) {
                refuse(*name, *name + ": it is not listed in the manifest",
                       "it is not listed in the manifest");
                continue;
            }
            target = *match.name;
            key = listed_index.at(target);
            const WantedMember& file = (*listed)[*key];
            if (file.mtime) mtime = file.mtime;
            max_size = file.max_size;
            xxh64 = file.xxh64;
            try {
                check_declared_size(entry, target, max_size);
            } catch (const MemberRefused& refused) {
                refuse(target, refused.message(), refused.reason());
                continue;
            }
        }
        writer.begin_file(target, entry_is_executable(entry), mtime, max_size, key,
                          std::move(xxh64));
        report.report_start(target, entry_declared_size(entry).value_or(0));
        std::uint64_t handed_over = 0;
        for_each_data_block(
            reader.get(), archive_path,
            [&](const void* data, std::size_t size, std::uint64_t offset) {
                writer.write(data, size, offset);
            },
            [&](std::int64_t size) {
                handed_over += static_cast<std::uint64_t>(size);
                report.report_update(static_cast<std::uint64_t>(size));
            });
        writer.end_file(entry_declared_size(entry));
        report.report_end(target, handed_over);
    }
    ExtractResult result = writer.finish();
    report.report_postprocess();
    return result;
}

}  // namespace valdex
