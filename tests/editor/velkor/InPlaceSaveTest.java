package velkor;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import testsupport.SaveFixture;

/**
 * A save written in place (here: a file with two hard links) that cannot be written whole is
 * put back as it was, a copy of the original is kept in the state folder's backups, and the save
 * tool says truthfully what is on disk.
 */
class InPlaceSaveTest {
    private static final int MONEY = 112;
    private Path dir;

    @BeforeEach
    void scratch() throws IOException {
        dir = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "inplace");
    }

    private static final class Run {
        final int status;
        final String err;

        Run(int status, String err) {
            this.status = status;
            this.err = err;
        }
    }

    /** The save tool sets money in a child JVM, the shell line {@code limit} run before it. */
    private static Run tool(String limit, Path save) throws Exception {
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        String jar = Paths.get(Velkor.class.getProtectionDomain().getCodeSource().getLocation()
                .toURI()).toString();
        Process p = new ProcessBuilder("bash", "-c", limit + "; exec \"$0\" -cp \"$1\" velkor.SaveTool"
                + " set \"$2\" money=5", java, jar, save.toString()).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(p.waitFor(60, TimeUnit.SECONDS), "hang guard");
        return new Run(p.exitValue(), out);
    }

    private static Path copyNamed(String err) {
        Matcher m = Pattern.compile("kept in (\\S+)").matcher(err);
        assertTrue(m.find(), err);
        return Paths.get(m.group(1));
    }

    @Test
    void aFileSizeLimitLeavesTheFileWholeAndSaysSo() throws Exception {
        Path save = new SaveFixture().set4(0, MONEY, 1000).fixChecksums().write(dir.resolve("g.sav"));
        Files.createLink(dir.resolve("twin.sav"), save);
        byte[] before = Files.readAllBytes(save);
        // 16 KiB: less than the save, so neither the copy nor the whole new image fits.
        Run r = tool("ulimit -f 16", save);
        assertEquals(2, r.status, r.err);
        assertArrayEquals(before, Files.readAllBytes(save), "no mix of old and new");
        assertTrue(r.err.contains("cannot be written (") && r.err.contains("); it is left as it was"),
                r.err);
        assertEquals(1000, SaveFixture.get4(Files.readAllBytes(dir.resolve("twin.sav")), 0, MONEY));
    }

    @Test
    void aFullDiskMidwayPutsTheOriginalBackAndNamesTheCopy() throws Exception {
        assumeTrue("root".equals(System.getProperty("user.name")), "mounting a tmpfs needs root");
        Path mnt = Files.createDirectory(dir.resolve("mnt"));
        assumeTrue(run("mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt.toString()) == 0,
                "tmpfs cannot be mounted here");
        try {
            // A sparse save: its later pages take room only once written, and the disk has none.
            byte[] image = new SaveFixture().set4(0, MONEY, 1000).fixChecksums().bytes;
            Path save = mnt.resolve("g.sav");
            try (RandomAccessFile f = new RandomAccessFile(save.toFile(), "rw")) {
                f.setLength(image.length);
                for (int i = 0; i < image.length; i++) {
                    if (image[i] != 0) {
                        f.seek(i);
                        f.write(image[i]);
                    }
                }
            }
            Files.createLink(mnt.resolve("twin.sav"), save);
            fill(mnt.resolve("filler"));
            Run r = tool("true", save);
            assertEquals(2, r.status, r.err);
            assertArrayEquals(image, Files.readAllBytes(save), r.err);
            assertTrue(r.err.contains("its original content was put back"), r.err);
            Path copy = copyNamed(r.err);
            assertArrayEquals(image, Files.readAllBytes(copy), "the copy named is the original");
            assertTrue(copy.startsWith(Paths.get(System.getenv("XDG_STATE_HOME"), "velkor", "backups")));
        } finally {
            run("umount", mnt.toString());
        }
    }

    private static void fill(Path filler) {
        byte[] block = new byte[1024];
        try (java.io.FileOutputStream out = new java.io.FileOutputStream(filler.toFile())) {
            while (true) {
                out.write(block);
                out.flush();
            }
        } catch (IOException full) {
            // the disk is full
        }
    }

    private static int run(String... cmd) throws Exception {
        Process p = new ProcessBuilder(List.of(cmd)).redirectErrorStream(true)
                .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        return p.waitFor();
    }
}
