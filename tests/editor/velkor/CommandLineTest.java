package velkor;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import testsupport.SaveFixture;

/** The editor's arguments: options answered without a window, and the file the window opens. */
class CommandLineTest {
    @TempDir
    Path dir;

    record Run(CommandLine line, String out, String err) {
    }

    static Run read(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        CommandLine line = CommandLine.read(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(line, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    /** Arguments joined by '|'; "<none>" for no file. */
    @ParameterizedTest
    @CsvSource(delimiter = ';', value = {
        "'';                <none>",
        "game.sav;          game.sav",
        "game.sav|other;    game.sav",
        "--|--x;            --x",
        "--|--help;         --help",
        "-;                 -",
        "--;                <none>",
    })
    void argumentsThatOpenTheWindow(String args, String file) {
        Run r = read(args.isEmpty() ? new String[0] : args.split("\\|", -1));
        assertTrue(r.line.opensWindow());
        assertEquals(file, r.line.file == null ? "<none>" : r.line.file);
        assertEquals("", r.out + r.err);
    }

    @Test
    void helpNamesEveryOptionAndVersionIsTheBuilds() {
        Run help = read("--help");
        assertEquals(0, help.line.status);
        String[] options = {"--dump", "--set", "--diff", "--check", "--help", "--version", "--area", " -- "};
        for (String option : options) {
            assertTrue(help.out.contains(option), option + " missing from\n" + help.out);
        }
        assertEquals(help.out, read("-h").out);
        Run version = read("--version");
        assertEquals(0, version.line.status);
        assertEquals("velkor " + BuildInfo.VERSION + "\n", version.out);
        assertTrue(BuildInfo.VERSION.matches("\\d+\\.\\d+\\.\\d+"), BuildInfo.VERSION);
        assertEquals("", help.err + version.err);
    }

    @ParameterizedTest
    @CsvSource(delimiter = ';', value = {
        "--x;              unknown option --x",
        "-x|game.sav;      unknown option -x",
        "game.sav|--help;  --help comes before any file",
        "game.sav|--check; --check comes before any file",
    })
    void misusedOptionsEndWithOneLineAndStatus2(String args, String message) {
        Run r = read(args.split("\\|"));
        assertEquals(2, r.line.status);
        assertEquals("", r.out);
        assertTrue(r.err.startsWith("velkor: " + message), r.err);
        assertEquals(1, r.err.split("\n").length, r.err);
    }

    /** Each save-tool option gives what the save tool gives for its command: status, output, errors. */
    @Test
    void saveToolOptionsRunTheSaveTool() throws Exception {
        String good = new SaveFixture().fixChecksums().write(dir.resolve("good.sav")).toString();
        String bad = new SaveFixture().set4(0, 112, 5).write(dir.resolve("bad.sav")).toString();
        String missing = dir.resolve("missing.sav").toString();
        String[][] commands = {
            {"check", good}, {"check", bad}, {"check"}, {"dump", good, "--area", "1"}, {"dump", missing},
            {"diff", good, bad}, {"diff", good, good}, {"set", good, "no.such=1"},
        };
        int[] expected = {0, 1, 2, 0, 2, 1, 0, 1};
        for (int i = 0; i < commands.length; i++) {
            String[] tool = commands[i];
            String[] ours = tool.clone();
            ours[0] = "--" + tool[0];
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            ByteArrayOutputStream err = new ByteArrayOutputStream();
            int status = SaveTool.run(tool, new PrintStream(out, true, StandardCharsets.UTF_8),
                    new PrintStream(err, true, StandardCharsets.UTF_8));
            Run r = read(ours);
            String what = String.join(" ", ours);
            assertEquals(expected[i], status, what);
            assertEquals(status, r.line.status, what);
            assertEquals(out.toString(StandardCharsets.UTF_8), r.out, what);
            assertEquals(err.toString(StandardCharsets.UTF_8), r.err, what);
        }
    }
}
