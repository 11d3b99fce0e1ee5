package velkor.kaizou;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import testsupport.SaveFixture;
import testsupport.Unprivileged;

/**
 * Saving where a rename cannot be done or would do harm (hard links, links, read-only folders),
 * what killed saves leave behind, and backups that are whole or absent.
 */
class SafeWriteTest {
    @TempDir
    Path dir;

    private Calculate store;

    @BeforeEach
    void image() {
        store = new Calculate();
        store.data = new int[] {7, 8, 9};
    }

    private static byte[] bytes(int... v) {
        byte[] b = new byte[v.length];
        for (int i = 0; i < v.length; i++) {
            b[i] = (byte) v[i];
        }
        return b;
    }

    private static List<String> listing(Path d) throws IOException {
        try (Stream<Path> s = Files.list(d)) {
            return s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    @Test
    void aFileWithTwoHardLinksIsWrittenInPlaceAndStaysOneFile() throws IOException {
        Path f = Files.write(dir.resolve("s.bin"), bytes(1, 2, 3, 4, 5));
        Path twin = Files.createLink(dir.resolve("twin.bin"), f);
        assertTrue(store.writeSaveData(f.toString()));
        assertArrayEquals(bytes(7, 8, 9), Files.readAllBytes(f), "the old tail is cut off");
        assertArrayEquals(bytes(7, 8, 9), Files.readAllBytes(twin));
        assertEquals(2, Files.getAttribute(f, "unix:nlink"));
        assertEquals(List.of("s.bin", "twin.bin"), listing(dir));
    }

    @Test
    void linksStayLinksAndADanglingOneIsRefused() throws IOException {
        // A live link to another folder: the file there is replaced; no temporary stays anywhere.
        Path other = Files.createDirectory(dir.resolve("other"));
        Path target = Files.write(other.resolve("real.bin"), bytes(1));
        Path links = Files.createDirectory(dir.resolve("links"));
        Path link = Files.createSymbolicLink(links.resolve("s.bin"), target);
        assertTrue(store.writeSaveData(link.toString()));
        assertTrue(Files.isSymbolicLink(link));
        assertArrayEquals(bytes(7, 8, 9), Files.readAllBytes(target));
        assertEquals(List.of("s.bin"), listing(links));
        assertEquals(List.of("real.bin"), listing(other));

        // A link whose target is gone is neither replaced by a file nor followed into a new one.
        Path dangling = Files.createSymbolicLink(links.resolve("gone.bin"), other.resolve("gone.bin"));
        String out = SaveFixture.captureOut(() -> assertFalse(store.writeSaveData(dangling.toString())));
        assertEquals("書き込みエラー", out.strip());
        assertTrue(Files.isSymbolicLink(dangling));
        assertFalse(Files.exists(other.resolve("gone.bin")));
    }

    @Test
    void theNextSaveRemovesTemporariesThatKilledSavesOfTheSameFileLeft() throws IOException {
        Path f = Files.write(dir.resolve("s.bin"), bytes(1));
        for (String name : new String[] {".s.bin.1f2e3d.tmp", ".s.bin.0.tmp", ".t.bin.1f.tmp",
            ".s.bin.notes.tmp", "s.bin.1f.tmp"}) {
            Files.write(dir.resolve(name), bytes(0));
        }
        assertTrue(store.writeSaveData(f.toString()));
        // Only names of our own making for this file go: other files' and foreign names stay.
        assertEquals(List.of(".s.bin.notes.tmp", ".t.bin.1f.tmp", "s.bin", "s.bin.1f.tmp"), listing(dir));
    }

    @Test
    void aBackupIsWrittenUnderItsNameAndNamesIt() throws IOException {
        Path f = Files.write(dir.resolve("s.bin"), bytes(1, 2));
        assertEquals(dir.resolve("s#001.bin").toString(), Calculate.backupTo(f.toString(), f.toString()));
        // With #001 to #1000 taken, #1000 is written again and named as the file written.
        for (int i = 2; i <= 1000; i++) {
            Files.write(dir.resolve("s#" + Calculate.keta(3, Integer.toString(i)) + ".bin"), bytes(0));
        }
        Files.write(f, bytes(3, 4));
        assertEquals(dir.resolve("s#1000.bin").toString(), Calculate.backupTo(f.toString(), f.toString()));
        assertArrayEquals(bytes(3, 4), Files.readAllBytes(dir.resolve("s#1000.bin")));
        assertArrayEquals(bytes(1, 2), Files.readAllBytes(dir.resolve("s#001.bin")));
        assertEquals(1001, listing(dir).size(), "no temporary file is left");
    }

    /** A file-size limit stands in for a full disk: the backup fails and leaves no numbered file. */
    @Test
    void aBackupThatFailsMidwayLeavesNoNumberedFile() throws Exception {
        byte[] original = new byte[32436];
        new java.util.Random(2).nextBytes(original);
        Path f = Files.write(dir.resolve("s.bin"), original);
        String out = CalculateTest.underFileSizeLimit(SafeWriteTest.class, "backup", f.toString());
        assertTrue(out.startsWith("failed: "), out);
        assertEquals(List.of("s.bin"), listing(dir));
        assertArrayEquals(original, Files.readAllBytes(f));
    }

    /** As an ordinary user: a read-only folder is saved into in place, and through a link too. */
    @Test
    void aReadOnlyFolderIsWrittenInPlace() throws Exception {
        Path scratch = Unprivileged.scratch();
        Unprivileged.Result r = Unprivileged.run(scratch, new Class<?>[] {Calculate.class},
                SafeWriteTest.class, "readonly");
        assertEquals(0, r.status, r.output);
        // The link's folder is read-only, but its target's is not: the rename is done there.
        assertEquals(List.of("in place: true [7, 8, 9] [s.bin] same file",
                "through a link: true [7, 8, 9] [s.bin] another file"),
                r.output.lines().collect(Collectors.toList()));
    }

    /** Child processes: "backup FILE" backs the file up; "readonly" saves into read-only folders. */
    public static void main(String[] args) throws IOException {
        if (args[0].equals("backup")) {
            try {
                System.out.println("written: " + Calculate.backupTo(args[1], args[1]));
            } catch (IOException e) {
                System.out.println("failed: " + e);
            }
            return;
        }
        Path here = Paths.get("").toAbsolutePath();
        Calculate c = new Calculate();
        c.data = new int[] {7, 8, 9};
        // The save itself in a folder without write permission.
        Path locked = Files.createDirectory(here.resolve("locked"));
        Path f = Files.write(locked.resolve("s.bin"), bytes(1, 2, 3, 4));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("r-x------"));
        Object inode = Files.getAttribute(f, "unix:ino");
        boolean ok = c.writeSaveData(f.toString());
        System.out.println("in place: " + ok + " " + java.util.Arrays.toString(Files.readAllBytes(f))
                + " " + listing(locked) + " " + (inode.equals(Files.getAttribute(f, "unix:ino"))
                ? "same file" : "another file"));
        // A link in a read-only folder to a file in a writable one: renamed beside the target.
        Path open = Files.createDirectory(here.resolve("open"));
        Path target = Files.write(open.resolve("s.bin"), bytes(1));
        Path links = Files.createDirectory(here.resolve("links"));
        Files.createSymbolicLink(links.resolve("s.bin"), target);
        Files.setPosixFilePermissions(links, PosixFilePermissions.fromString("r-x------"));
        inode = Files.getAttribute(target, "unix:ino");
        ok = c.writeSaveData(links.resolve("s.bin").toString());
        System.out.println("through a link: " + ok + " " + java.util.Arrays.toString(Files.readAllBytes(target))
                + " " + listing(open) + " " + (inode.equals(Files.getAttribute(target, "unix:ino"))
                ? "same file" : "another file"));
        Files.setPosixFilePermissions(locked, PosixFilePermissions.fromString("rwx------"));
        Files.setPosixFilePermissions(links, PosixFilePermissions.fromString("rwx------"));
    }
}
