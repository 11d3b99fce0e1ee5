package velkor;

import java.io.File;
import java.util.List;
import javax.swing.JOptionPane;

/**
 * The box shown at start when item catalogs are missing or unreadable: without them every
 * item reads "該当なし…", so the user is told which files failed and where they were looked for.
 */
final class CatalogNotice {
    static final String TITLE = "アイテムカタログ";

    private CatalogNotice() {
    }

    /** The box's text: the files that failed (each with its reason), then the folders searched. */
    static String message(List<String> failures, List<String> folders) {
        StringBuilder sb = new StringBuilder("アイテムカタログを読み込めませんでした。アイテム名は表示されません。\n");
        for (String f : failures) {
            sb.append("  ").append(f).append('\n');
        }
        sb.append("探した場所:\n");
        for (String d : folders) {
            sb.append("  ").append(new File(d).getAbsolutePath()).append('\n');
        }
        return sb.toString().trim();
    }

    /** Shows the box when any catalog failed; does nothing otherwise. */
    static void showIfNeeded(ItemManager catalogs) {
        if (catalogs.getFailures().isEmpty()) {
            return;
        }
        JOptionPane.showMessageDialog(null, message(catalogs.getFailures(), catalogs.getSearchedFolders()),
                TITLE, JOptionPane.WARNING_MESSAGE);
    }
}
