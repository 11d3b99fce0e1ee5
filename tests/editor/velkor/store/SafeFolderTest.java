package velkor.store;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The configuration and state folders are used only where no other user can change them. */
class SafeFolderTest {
    private Path dir;

    @BeforeEach
    void scratch() throws IOException {
        dir = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "safe");
        mode(dir, 0755);
    }

    private static void mode(Path p, int mode) throws IOException {
        Files.setAttribute(p, "unix:mode", mode, LinkOption.NOFOLLOW_LINKS);
    }

    private static int modeOf(Path p) throws IOException {
        return (Integer) Files.getAttribute(p, "unix:mode", LinkOption.NOFOLLOW_LINKS) & 07777;
    }

    private static boolean root() {
        return "root".equals(System.getProperty("user.name"));
    }

    /** A folder "parent/leaf" with these modes; whether it is taken. */
    @ParameterizedTest(name = "parent {0}, folder {1}: taken {2}")
    @CsvSource({
        "0755, 0700, true",
        "0755, 0755, true",
        "0755, 0775, false", // the group may write
        "0755, 0757, false", // others may write
        "0775, 0700, false", // the group could swap the folder
        "0777, 0700, false",
        "0755, 1777, false", // sticky is no excuse for the folder itself
    })
    void modesOfTheFolderAndOfThePartsAbove(String parentMode, String leafMode, boolean taken)
            throws IOException {
        Path parent = Files.createDirectory(dir.resolve("p"));
        Path leaf = Files.createDirectory(parent.resolve("leaf"));
        mode(leaf, Integer.parseInt(leafMode, 8));
        mode(parent, Integer.parseInt(parentMode, 8));
        if (taken) {
            assertEquals(leaf.toRealPath(), SafeFolder.open(leaf).path());
        } else {
            IOException e = assertThrows(IOException.class, () -> SafeFolder.open(leaf));
            assertTrue(e.getMessage().contains("writable by other users"), e.getMessage());
        }
    }

    @Test
    void aStickyFolderOfRootAboveIsTaken() throws IOException {
        assumeTrue(root(), "only root can give a folder to root");
        Path shared = Files.createDirectory(dir.resolve("shared"));
        mode(shared, 01777);
        Path mine = SafeFolder.open(shared.resolve("mine/velkor")).path();
        assertEquals(0700, modeOf(mine), "made for the user alone");
        assertEquals(0700, modeOf(mine.getParent()));
    }

    @Test
    void aFolderOfAnotherUserOrALinkToAnUnsafeOneIsRefused() throws IOException {
        assumeTrue(root(), "only root can give a folder to another user");
        Path theirs = Files.createDirectory(dir.resolve("theirs"));
        mode(theirs, 0700);
        Files.setAttribute(theirs, "unix:uid", 65534);
        IOException e = assertThrows(IOException.class, () -> SafeFolder.open(theirs));
        assertTrue(e.getMessage().contains("another user"), e.getMessage());
        assertThrows(IOException.class, () -> SafeFolder.open(theirs.resolve("velkor")));

        // A link is judged by where it leads.
        Path open = Files.createDirectory(dir.resolve("open"));
        mode(open, 0777);
        Path link = Files.createSymbolicLink(dir.resolve("link"), open);
        assertThrows(IOException.class, () -> SafeFolder.open(link.resolve("velkor")));
        assertFalse(Files.exists(open.resolve("velkor")), "nothing made below a refused part");
        Path good = Files.createSymbolicLink(dir.resolve("good"), Files.createDirectory(dir.resolve("g")));
        assertEquals(dir.resolve("g").toRealPath(), SafeFolder.open(good).path());
    }

    @Test
    void aWriteReplacesAPlantedLinkAndNeverFollowsIt() throws IOException {
        SafeFolder f = SafeFolder.open(dir.resolve("cfg"));
        Path victim = Files.write(dir.resolve("victim"), "keep".getBytes(StandardCharsets.UTF_8));
        Files.createSymbolicLink(f.path().resolve("recent.txt"), victim);
        f.write("recent.txt", "new".getBytes(StandardCharsets.UTF_8));
        assertEquals("keep", new String(Files.readAllBytes(victim), StandardCharsets.UTF_8));
        assertFalse(Files.isSymbolicLink(f.path().resolve("recent.txt")));
        assertArrayEquals("new".getBytes(StandardCharsets.UTF_8), f.read("recent.txt", 100));
        try (java.util.stream.Stream<Path> s = Files.list(f.path())) {
            assertEquals(1, s.count(), "no temporary file is left");
        }

        // Reading takes only a regular file of its size, never through a link or from a FIFO.
        Files.delete(f.path().resolve("recent.txt"));
        Files.createSymbolicLink(f.path().resolve("recent.txt"), victim);
        assertThrows(IOException.class, () -> f.read("recent.txt", 100));
        Files.write(f.path().resolve("big"), new byte[101]);
        assertThrows(IOException.class, () -> f.read("big", 100));
        Process mkfifo = new ProcessBuilder("mkfifo", f.path().resolve("fifo").toString()).start();
        assumeTrue(waitFor(mkfifo) == 0, "mkfifo is missing");
        assertThrows(IOException.class, () -> f.read("fifo", 100));
    }

    private static int waitFor(Process p) {
        try {
            return p.waitFor();
        } catch (InterruptedException e) {
            throw new AssertionError(e);
        }
    }
}
