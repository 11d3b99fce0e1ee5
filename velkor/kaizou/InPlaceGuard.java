package velkor.kaizou;

import java.io.IOException;
import java.nio.file.Path;

/** Keeps a copy of a file before it is written in place, so that a failed write can be undone. */
public interface InPlaceGuard {
    /**
     * Stores {@code original}, the file's content as it is on disk; a failure refuses the write.
     *
     * @return where the copy is
     */
    Path keep(Path file, byte[] original) throws IOException;
}
