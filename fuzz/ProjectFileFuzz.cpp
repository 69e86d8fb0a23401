// The whole life of a project file, as the tool goes through it: read, decompress, parse and open
// it, edit it, undo and redo the edits, save it and read it back. Any input may fail to open, with
// an exception; nothing may crash, and a project that opened must save and read back unchanged.
//
// An input that is not a zlib stream is taken as the JSON text and compressed first, so that the
// parser and the document code are explored directly rather than only through the rare mutations
// that keep a deflate stream and its checksum valid.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "project/Compression.h"
#include "project/DocumentEditor.h"
#include "project/EditHistory.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"

namespace {

using nlohmann::json;
using FuzzSupport::Require;

bool IsZlibStream(const std::string& bytes)
{
    return bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) & 0x0F) == 8
        && (static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1])) % 31 == 0;
}

// One edit of the kinds the tool makes, chosen and placed by the generator.
void Edit(Project::DocumentEditor& editor, std::minstd_rand& random, int fieldCount, int32_t cycle)
{
    const int field = static_cast<int>(random() % static_cast<unsigned>(fieldCount + Schema::kFieldSlots));
    switch (random() % 5) {
    case 0:
        Project::SetAction(editor, field, static_cast<int>(random() % (Schema::kHighestCode + 1)));
        break;
    case 1:
        Project::SetNote(editor, field, Schema::kCadenceNotes[random() % Schema::kCadenceNotes.size()]);
        break;
    case 2:
        Project::ToggleSceneChange(editor, field);
        break;
    case 3:
        Project::ToggleNoMatchHandling(editor, field / Schema::kFieldsPerCycle * Schema::kOutputFramesPerCycle
                                                   + static_cast<int>(random() % Schema::kOutputFramesPerCycle));
        break;
    default:
        Project::CopyCycleOverScene(editor, int64_t{Schema::kFieldsPerCycle} * cycle, fieldCount);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = FuzzSupport::Folder().File("project.ivtc");
    {
        const std::string bytes = IsZlibStream(input) ? input : Project::CompressString(input.data(), input.size(), -1);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        Require(file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fclose(file) == 0);
    }

    Project::StoredProject stored;
    try {
        stored = Project::ReadStoredProject(path);
    } catch (const std::exception&) {
        return 0;
    }
    json document = std::move(stored.document);
    const Project::DocumentRelease release(document);

    // The clip the script would give, and the open's clamp and fill for it.
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(std::hash<std::string>{}(input)));
    const int fieldCount = static_cast<int>(random() % 400);
    const int32_t cycle = Project::CycleWithinClip(stored.activeCycle, fieldCount);
    Project::FillMissingFields(document, fieldCount);

    const json opened = document;
    Project::EditHistory history;
    for (int step = 0; step < 4; ++step) {
        Project::DocumentEditor editor(document);
        Edit(editor, random, fieldCount, cycle);
        history.Push({"edit", cycle, editor.TakeChanges()});
    }
    const json edited = document;
    while (history.Undo(document)) {
    }
    Require(document == opened);
    while (history.Redo(document)) {
    }
    Require(document == edited);

    // A document that opened holds only text the parser accepted, so it always saves.
    Project::RecordActiveCycle(document, cycle);
    const std::string savedPath = FuzzSupport::Folder().File("saved.ivtc");
    Project::WriteProjectFile(savedPath, document);
    json readBack = Project::ReadProjectFile(savedPath);
    const Project::DocumentRelease releaseReadBack(readBack);
    Require(readBack == document);
    return 0;
}
