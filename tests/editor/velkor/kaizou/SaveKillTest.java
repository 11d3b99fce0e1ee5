package velkor.kaizou;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Kills a process that saves and backs up one file over and over, at random moments, a few
 * dozen times: the file is always wholly old or wholly new, every numbered backup a whole copy,
 * and what the killed saves left is removed by the next save.
 */
class SaveKillTest {
    private static final int KILLS = 30;
    private static final int LENGTH = 32436;

    @TempDir
    Path dir;

    /** The two contents the child writes in turn. */
    static byte[] content(int which) {
        byte[] b = new byte[LENGTH];
        new Random(which).nextBytes(b);
        return b;
    }

    @Test
    void aKilledSaveOrBackupLeavesWholeFilesOnly() throws Exception {
        byte[] a = content(0);
        byte[] b = content(1);
        Path file = Files.write(dir.resolve("s.sav"), a);
        Random when = new Random(42);
        String java = System.getProperty("java.home") + "/bin/java";
        String cp = CalculateTest.classPath(SaveKillTest.class, Calculate.class);
        for (int run = 0; run < KILLS; run++) {
            Process p = new ProcessBuilder(java, "-cp", cp, SaveKillTest.class.getName(), file.toString())
                    .redirectErrorStream(true).start();
            BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8));
            // Waits until the child is saving; the kill then falls anywhere in its loop.
            assertEquals("saving", out.readLine(), "run " + run);
            Thread.sleep(when.nextInt(60));
            p.destroyForcibly();
            assertTrue(p.waitFor(60, TimeUnit.SECONDS), "the child did not end");
            check(file, a, b, "after kill " + run);
        }
        // The next save removes every temporary file the killed ones left.
        Calculate c = new Calculate();
        c.data = ints(a);
        assertTrue(c.writeSaveData(file.toString()));
        try (Stream<Path> s = Files.list(dir)) {
            List<String> left = s.map(p -> p.getFileName().toString()).filter(n -> n.endsWith(".tmp"))
                    .collect(Collectors.toList());
            assertEquals(List.of(), left);
        }
    }

    private void check(Path file, byte[] a, byte[] b, String when) throws IOException {
        assertWhole(Files.readAllBytes(file), a, b, when + ": " + file.getFileName());
        try (Stream<Path> s = Files.list(dir)) {
            for (Path p : (Iterable<Path>) s::iterator) {
                String name = p.getFileName().toString();
                if (name.startsWith("s#")) {
                    assertWhole(Files.readAllBytes(p), a, b, when + ": backup " + name);
                }
            }
        }
    }

    private static void assertWhole(byte[] got, byte[] a, byte[] b, String what) {
        assertTrue(Arrays.equals(got, a) || Arrays.equals(got, b),
                what + " is neither the old nor the new content (" + got.length + " bytes)");
    }

    static int[] ints(byte[] b) {
        int[] d = new int[b.length];
        for (int i = 0; i < b.length; i++) {
            d[i] = b[i] & 0xFF;
        }
        return d;
    }

    /** Child: saves the two contents in turn, with a backup every third save, until killed. */
    public static void main(String[] args) throws IOException {
        int[][] contents = {ints(content(0)), ints(content(1))};
        Calculate c = new Calculate();
        System.out.println("saving");
        System.out.flush();
        for (int i = 0; ; i++) {
            c.data = contents[i % 2];
            c.writeSaveData(args[0]);
            if (i % 3 == 2) {
                Calculate.backupTo(args[0], args[0]);
            }
        }
    }
}
