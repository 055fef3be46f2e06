"""scripts/check-layers.sh on two small libraries of its own: it passes while the lower
one keeps to itself, fails on a planted upward call and on an include of the higher
library's header, and on a vtable or typeinfo that only the higher library emits, and
fails when a known upward use has gone (so the list shrinks)."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / 'scripts' / 'check-layers.sh'


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix='layers.'))
        (self.dir / 'src' / 'low').mkdir(parents=True)
        (self.dir / 'src' / 'high').mkdir(parents=True)
        (self.dir / 'src' / 'LAYERS').write_text('# lowest first\nlow\nhigh   # uses low\n')
        self.known = self.dir / 'known.txt'
        self.known.write_text('')
        self.write('high/high.cpp', 'int low_value();\nint high_value() { return low_value() + 1; }\n')

    def write(self, name, text):
        (self.dir / 'src' / name).write_text(text)

    def run_check(self):
        build = self.dir / 'build'
        build.mkdir(exist_ok=True)
        for lib in ('low', 'high'):
            objects = []
            for source in sorted((self.dir / 'src' / lib).glob('*.cpp')):
                obj = build / (source.stem + '.o')
                subprocess.run(['g++', '-c', '-I', str(self.dir / 'src'), str(source), '-o', str(obj)], check=True)
                objects.append(str(obj))
            archive = build / f'libtw_{lib}.a'
            archive.unlink(missing_ok=True)
            subprocess.run(['ar', 'rcs', str(archive)] + objects, check=True)
        env = dict(os.environ, TW_LAYERS=str(self.dir / 'src' / 'LAYERS'), TW_LAYERS_KNOWN=str(self.known))
        return subprocess.run(['bash', str(CHECK), str(build)], env=env, capture_output=True, text=True)

    def test_downward_calls_pass(self):
        self.write('low/low.cpp', 'int low_value() { return 1; }\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_planted_upward_call_fails_and_is_named(self):
        self.write('low/low.cpp', 'int high_value();\nint low_value() { return 1; }\nint planted() { return high_value(); }\n')
        result = self.run_check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('upward: low -> high high_value()', result.stdout)

    def test_an_include_of_a_higher_header_fails(self):
        self.write('high/high.h', 'int high_value();\n')
        self.write('low/low.cpp', '#include "high/high.h"\nint low_value() { return 1; }\n')
        result = self.run_check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('upward: low -> high #include "high/high.h" in src/low/low.cpp', result.stdout)

    def test_a_vtable_emitted_only_above_fails_and_is_named(self):
        # The class lives below, its first non-inline virtual function above: the
        # vtable and typeinfo (weak symbols) come only with the higher library.
        (self.dir / 'src' / 'low' / 'console.h').write_text(
            'struct Console {\n  virtual ~Console() = default;\n  virtual void Output();\n};\n')
        self.write('low/low.cpp', '#include "low/console.h"\nConsole g_console;\nint low_value() { return 1; }\n')
        self.write('high/console_output.cpp', '#include "low/console.h"\nvoid Console::Output() {}\n')
        result = self.run_check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('upward: low -> high vtable for Console', result.stdout)

    def test_a_vtable_with_copies_in_both_libraries_passes(self):
        (self.dir / 'src' / 'low' / 'shape.h').write_text(
            'struct Shape {\n  virtual ~Shape() = default;\n  virtual int Sides() { return 3; }\n};\n')
        self.write('low/low.cpp', '#include "low/shape.h"\nShape* MakeShape() { return new Shape; }\n'
                   'int low_value() { return 1; }\n')
        self.write('high/shapes.cpp', '#include "low/shape.h"\nShape* MakeAnother() { return new Shape; }\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_known_uses_pass_until_they_go(self):
        self.write('low/low.cpp', 'int high_value();\nint low_value() { return 1; }\nint planted() { return high_value(); }\n')
        self.known.write_text('# still to remove\nlow -> high high_value()\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout)
        self.write('low/low.cpp', 'int low_value() { return 1; }\n')
        result = self.run_check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('no longer used, remove it from known.txt: low -> high high_value()', result.stdout)

    def test_a_library_missing_from_the_list_fails(self):
        self.write('low/low.cpp', 'int low_value() { return 1; }\n')
        (self.dir / 'src' / 'LAYERS').write_text('high\n')
        result = self.run_check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('missing from the layer list: low', result.stderr)


if __name__ == '__main__':
    unittest.main()
