package velkor.store;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Date;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;

/** Copies in backups/: named by file and time, twenty per file, the oldest removed. */
class BackupsTest {
    @Test
    void keepsTheNewestTwentyPerFileAndLeavesOtherFilesCopiesAlone() throws IOException {
        Path root = Files.createTempDirectory(Paths.get("").toAbsolutePath(), "backups");
        SafeFolder folder = SafeFolder.open(root.resolve("b"));
        Path save = Paths.get("/somewhere/game.sav");
        Path other = Paths.get("/elsewhere/game-x.sav"); // its name begins like game's copies
        Backups.copy(folder, other, new byte[] {9}, new Date(0));
        long t = 1_800_000_000_000L;
        List<Path> written = new ArrayList<>();
        for (int i = 0; i < 22; i++) {
            // Two copies in one second get numbers, which sort after the plain name.
            long at = t + (i / 2) * 1000L;
            written.add(Backups.copy(folder, save, new byte[] {(byte) i}, new Date(at)));
        }
        List<Path> kept = Backups.of(folder.path(), save);
        assertEquals(written.subList(2, 22), kept, "the oldest two went");
        assertArrayEquals(new byte[] {21}, Files.readAllBytes(kept.get(19)));
        String first = kept.get(0).getFileName().toString();
        String second = kept.get(1).getFileName().toString();
        assertEquals(second.replace("-01.sav", ".sav"), first);
        try (Stream<Path> s = Files.list(folder.path())) {
            List<String> names = s.map(p -> p.getFileName().toString())
                    .filter(n -> n.startsWith("game-x")).collect(Collectors.toList());
            assertEquals(1, names.size(), names.toString());
        }
    }
}
