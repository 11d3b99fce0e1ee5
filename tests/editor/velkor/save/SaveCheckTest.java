package velkor.save;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import testsupport.SaveFixture;

class SaveCheckTest {
    @TempDir
    Path dir;

    /**
     * Runs the checker from the editor archive (or its classes) as users start it, with a small
     * heap, so that a file read whole where it should be refused shows as an out-of-memory end.
     */
    static Result check(String... args) throws Exception {
        Path classes = Path.of(SaveCheck.class.getProtectionDomain().getCodeSource().getLocation()
                .toURI());
        Path jar = classes.resolveSibling("velkor.jar");
        String cp = Files.isRegularFile(jar) ? jar.toString() : classes.toString();
        List<String> cmd = new java.util.ArrayList<>(List.of(
                System.getProperty("java.home") + "/bin/java", "-Xmx64m", "-cp", cp, "velkor.SaveCheck"));
        cmd.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true);
        pb.environment().put("LC_ALL", "C.UTF-8");
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        return new Result(p.waitFor(), out.lines().collect(Collectors.toList()));
    }

    record Result(int status, List<String> lines) {
        String area(String name) {
            return lines.stream().filter(l -> l.startsWith(name + " ")).findFirst().orElse("");
        }
    }

    @Test
    void goodFileListsEveryAreaAndExitsZero() throws Exception {
        SaveFixture fx = new SaveFixture(40000).empty(2).empty(4);
        for (int i = 60; i <= 4135; i++) {
            fx.set1(0, i, 0xFF);
        }
        fx.set2(0, 96, 0x0000);
        Path f = fx.fixChecksums().write(dir.resolve("s.bin"));
        Result r = check(f.toString());
        assertEquals(0, r.status(), String.join("\n", r.lines()));
        assertEquals(List.of("save1", "0", "1038870", "1038870", "ok", "yes"),
                List.of(r.area("save1").trim().split(" +")));
        assertTrue(r.area("save3").endsWith("ok    no"), r.area("save3"));
        assertTrue(r.area("save4").endsWith("ok    yes"), r.area("save4"));
        assertTrue(r.area("suspend").endsWith("ok    no"), r.area("suspend"));
    }

    @Test
    void wrongChecksumOrShortFileExitsOne() throws Exception {
        SaveFixture fx = new SaveFixture().fixChecksums();
        fx.set1(1, 300, 9);
        Result r = check(fx.write(dir.resolve("s.bin")).toString());
        assertEquals(1, r.status());
        assertEquals(List.of("save2", "4080", "0", "9", "BAD", "yes"),
                List.of(r.area("save2").trim().split(" +")));
        assertTrue(r.area("save1").contains(" ok "));

        Result shortFile = check(new SaveFixture(16376).fixChecksumsUpTo(3)
                .write(dir.resolve("short.bin")).toString());
        assertEquals(1, shortFile.status());
        assertTrue(shortFile.area("save4").contains(" ok "), shortFile.area("save4"));
        assertTrue(shortFile.area("suspend").contains("short"), shortFile.area("suspend"));
    }

    @Test
    void missingFileOrNoArgumentExitsTwo() throws Exception {
        assertEquals(2, check(dir.resolve("none.bin").toString()).status());
        assertEquals(2, check().status());
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        assertEquals(2, SaveCheck.run(new String[0], new PrintStream(new ByteArrayOutputStream()),
                new PrintStream(err, true, StandardCharsets.UTF_8)));
        assertTrue(err.toString(StandardCharsets.UTF_8).startsWith("usage:"));
    }

    @Test
    void anOverSizeFileOrAFifoIsRefusedInOneLine() throws Exception {
        Path big = dir.resolve("big.bin");
        try (java.io.RandomAccessFile f = new java.io.RandomAccessFile(big.toFile(), "rw")) {
            f.setLength(100L << 20);
        }
        Result r = check(big.toString());
        assertEquals(2, r.status(), String.join("\n", r.lines()));
        assertEquals(List.of(big + ": too large for a save (104857600 bytes, at most 4194304)"), r.lines());

        Path fifo = dir.resolve("fifo.bin");
        Process mk = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
        assertEquals(0, mk.waitFor());
        r = check(fifo.toString());
        assertEquals(2, r.status());
        assertEquals(List.of(fifo + ": not a readable file"), r.lines());
    }
}
