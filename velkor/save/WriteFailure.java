package velkor.save;

import java.io.IOException;
import velkor.kaizou.InPlaceWriteException;

/** What a failed save says about the file on disk, in the window and in the save tool. */
public final class WriteFailure {
    private WriteFailure() {
    }

    /** The box's text; a failed write in place says what the file holds now and names the copy. */
    public static String forWindow(String path, IOException why) {
        String text = "ファイルに書き込めませんでした(" + path + ")" + IoReason.suffix(reason(why));
        if (!(why instanceof InPlaceWriteException)) {
            return text;
        }
        InPlaceWriteException w = (InPlaceWriteException) why;
        return text + "\n"
                + (w.restored ? "ファイルは元の内容に戻しました。"
                        : "ファイルの一部が新しい内容で書き換わっているおそれがあります。")
                + "元のファイルの控え: " + w.copy;
    }

    /** The system's failure inside a failed write in place, which carries what was done. */
    private static Throwable reason(IOException why) {
        return why instanceof InPlaceWriteException && why.getCause() != null ? why.getCause() : why;
    }

    /** The save tool's line. */
    public static String forTool(String path, IOException why) {
        if (!(why instanceof InPlaceWriteException)) {
            return path + ": cannot be written (" + IoReason.of(why) + "); it is left as it was";
        }
        InPlaceWriteException w = (InPlaceWriteException) why;
        return path + ": cannot be written (" + IoReason.of(reason(why)) + "); "
                + (w.restored ? "its original content was put back"
                        : "it may hold part of the new data")
                + "; a copy of the original is kept in " + w.copy;
    }
}
