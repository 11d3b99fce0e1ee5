package velkor.kaizou;

import java.io.IOException;
import java.nio.file.Path;

/** A write in place failed after it had begun; says whether the old content was put back. */
public class InPlaceWriteException extends IOException {
    private static final long serialVersionUID = 1L;

    /** The copy of the original taken before the write. */
    public final Path copy;
    /** True when the file holds its original content again, checked by reading it back. */
    public final boolean restored;

    public InPlaceWriteException(IOException cause, Path copy, boolean restored) {
        super(cause.getMessage() != null ? cause.getMessage() : cause.toString(), cause);
        this.copy = copy;
        this.restored = restored;
    }
}
