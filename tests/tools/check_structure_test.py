"""The structure check on small trees of its own: each case is a tree of a few files, whether the check
passes it, and a line it must print when it does not. The faults these catch are a link that runs up
a layer or across a row going unnoticed, whether written plainly, inside a generator expression or to
a target the table places in another folder, and a source file without its opening comment."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_structure.py"

ARCHITECTURE = """| layer | folder (CMake target) | what it is | may include |
|---|---|---|---|
| 0 | `vsabi/` (`fieldloom_vsabi`, header only) | the interface | nothing of ours |
| 1 | `project/` (`fieldloom_project`) | the document | `diagnostics` |
"""

BASE = {
    "ARCHITECTURE.md": ARCHITECTURE,
    "CMakeLists.txt": "# The build.\nadd_library(fieldloom_warnings INTERFACE)\nadd_library(fieldloom_vsabi INTERFACE)\n",
    "project/Schema.h": '// The vocabulary.\nconstexpr const char* kNameKey = "name";\n',
    "project/Document.cpp": "// The document.\nint Document();\n",
    "project/CMakeLists.txt": "# The document library.\nadd_library(fieldloom_project STATIC Document.cpp)\n"
                              "target_link_libraries(fieldloom_project PRIVATE fieldloom_warnings)\n",
    "navigation/CMakeLists.txt": "# Finding one's way.\nadd_library(fieldloom_navigation STATIC Cycles.cpp)\n"
                                 "target_link_libraries(fieldloom_navigation PUBLIC fieldloom_project)\n",
    "video/CMakeLists.txt": "# The video library.\nadd_library(fieldloom_video STATIC Video.cpp)\n",
    "video/pipeline/CMakeLists.txt": "# The pipeline.\nadd_library(fieldloom_video_pipeline STATIC Fetch.cpp)\n"
                                     "target_link_libraries(fieldloom_video_pipeline PUBLIC fieldloom_workspace)\n",
    "workspace/CMakeLists.txt": "# The workspace.\nadd_library(fieldloom_workspace STATIC Layer.cpp)\n"
                                "target_link_libraries(fieldloom_workspace PUBLIC fieldloom_navigation\n"
                                "  fieldloom_video PRIVATE fieldloom_warnings)\n",
}

CASES = [
    ("LinksDownTheLayersPass", {}, True, ""),
    ("ALinkUpALayerFails",
     {"workspace/CMakeLists.txt": BASE["workspace/CMakeLists.txt"]
      + "target_link_libraries(fieldloom_workspace PUBLIC fieldloom_video_pipeline)\n"},
     False, "workspace/CMakeLists.txt:5: fieldloom_workspace (workspace/) may not link fieldloom_video_pipeline"),
    ("ALinkAcrossARowFails",
     {"navigation/CMakeLists.txt": BASE["navigation/CMakeLists.txt"]
      + "target_link_libraries(fieldloom_navigation PRIVATE fieldloom_video)\n"},
     False, "fieldloom_navigation (navigation/) may not link fieldloom_video"),
    ("ALinkInsideAGeneratorExpressionCounts",
     {"project/CMakeLists.txt": BASE["project/CMakeLists.txt"]
      + 'target_link_libraries(fieldloom_project PUBLIC "$<LINK_GROUP:RESCAN,fieldloom_navigation>")\n'},
     False, "fieldloom_project (project/) may not link fieldloom_navigation"),
    ("TheTablePlacesATargetMadeElsewhere",
     {"project/CMakeLists.txt": BASE["project/CMakeLists.txt"]
      + "target_link_libraries(fieldloom_project PUBLIC fieldloom_vsabi)\n"},
     False, "fieldloom_project (project/) may not link fieldloom_vsabi (vsabi/ is not below it"),
    ("ACommentIsNoLink",
     {"workspace/CMakeLists.txt": BASE["workspace/CMakeLists.txt"]
      + "# target_link_libraries(fieldloom_workspace PUBLIC fieldloom_video_pipeline)\n"},
     True, ""),
    ("ASourceFileWithoutItsOpeningCommentFails",
     {"project/Document.cpp": '#include "project/Schema.h"\n// The document.\n'},
     False, "project/Document.cpp:1: a source file opens with a comment"),
]


class CheckStructureTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, passes, line in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                # A repository of its own, so that the check lists these files wherever the folder is.
                subprocess.run(["git", "init", "-q", str(root)], check=True)
                for relative, text in {**BASE, **changes}.items():
                    (root / relative).parent.mkdir(parents=True, exist_ok=True)
                    (root / relative).write_text(text, encoding="utf-8")
                run = subprocess.run([sys.executable, "-B", str(CHECK), str(root)], capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, passes, run.stdout + run.stderr)
                self.assertIn(line, run.stdout)


if __name__ == "__main__":
    unittest.main()
