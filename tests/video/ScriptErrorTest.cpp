// The status line's one line for a failed script, from tracebacks of several shapes.
#include <gtest/gtest.h>

#include "video/ScriptError.h"

namespace {

// VSScript's text for a script that fails in Python: a first line, a blank line, the traceback through
// VapourSynth's own module into the script (and from there, maybe, into a module of the user's).
const char* const kTraceback = R"(Python exception: name 'sauce' is not defined

Traceback (most recent call last):
  File "src/cython/vapoursynth.pyx", line 3115, in vapoursynth._vpy_evaluate
  File "src/cython/vapoursynth.pyx", line 3116, in vapoursynth._vpy_evaluate
  File "/home/user/film/film.vpy", line 4, in <module>
    clip = sauce(clip)
NameError: name 'sauce' is not defined
)";

const char* const kTracebackIntoAModule = R"(Python exception: SeparateFields: no field order provided

Traceback (most recent call last):
  File "src/cython/vapoursynth.pyx", line 3115, in vapoursynth._vpy_evaluate
  File "/home/user/film/film.vpy", line 12, in <module>
    clip = helpers.split(clip)
  File "/home/user/film/helpers.py", line 3, in split
    return clip.std.SeparateFields()
  File "src/cython/vapoursynth.pyx", line 2891, in vapoursynth.Function.__call__
vapoursynth.Error: SeparateFields: no field order provided
)";

TEST(ScriptErrorTest, StatusLineGetsTheExceptionAndThePlaceInTheScript)
{
    const struct {
        const char* error;
        const char* script;
        const char* summary;
    } cases[] = {
        {kTraceback, "/home/user/film/film.vpy",
         "NameError: name 'sauce' is not defined (/home/user/film/film.vpy, line 4)"},
        {kTracebackIntoAModule, "/home/user/film/film.vpy",
         "vapoursynth.Error: SeparateFields: no field order provided (/home/user/film/film.vpy, line 12)"},
        // Evaluated under another name than the traceback shows: the innermost place outside VapourSynth.
        {kTracebackIntoAModule, "film.vpy",
         "vapoursynth.Error: SeparateFields: no field order provided (/home/user/film/helpers.py, line 3)"},
        {"Traceback (most recent call last):\nKeyboardInterrupt\n", "film.vpy", "KeyboardInterrupt"},
        // The built-in core's one-line errors say it all already.
        {"clips/a.vpy:4: BlankClip: invalid width", "clips/a.vpy", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video::ScriptErrorSummary(c.error, c.script), c.summary) << c.error;
}

} // namespace
