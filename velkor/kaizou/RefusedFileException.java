package velkor.kaizou;

import java.io.IOException;

/** A file that is not read or written at all, with the reason in words for the user. */
public class RefusedFileException extends IOException {
    private static final long serialVersionUID = 1L;

    public RefusedFileException(String reason) {
        super(reason);
    }

    public RefusedFileException(String reason, Throwable cause) {
        super(reason, cause);
    }
}
