package velkor.save;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import velkor.VKCalculate;

/** Messages name the reason the system gave for a failed write, from real failures. */
class IoReasonTest {
    @TempDir
    Path dir;

    private String failedSave(Path target) {
        VKCalculate c = new VKCalculate();
        c.setImage(new int[16]);
        assertFalse(c.writeSaveData(target.toString()));
        return IoReason.of(c.lastWriteFailure);
    }

    @Test
    void aMissingFolderAndAFileInThePathAreNamed() throws IOException {
        assertEquals("ファイルかフォルダがありません (No such file or directory)",
                failedSave(dir.resolve("gone").resolve("x.sav")));
        Path file = Files.createFile(dir.resolve("plain"));
        assertEquals("途中のパスがフォルダではありません (Not a directory)",
                failedSave(file.resolve("x.sav")));
    }

    @Test
    void aFullDiskIsNamed() {
        assumeTrue(Files.isWritable(Paths.get("/dev/full")), "/dev/full is there");
        IOException failure = null;
        try (FileOutputStream out = new FileOutputStream("/dev/full")) {
            out.write(new byte[4096]);
            out.getFD().sync();
        } catch (IOException e) {
            failure = e;
        }
        assertEquals("ディスクの空き容量が足りません (No space left on device)", IoReason.of(failure));
    }
}
