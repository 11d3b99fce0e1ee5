package velkor;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.swing.JOptionPane;
import velkor.kaizou.Items;

/**
 * Item codes that more than one inventory row shows (listed twice in a catalog, or a right-hand
 * part code that is also another entry's code): the rows share one count byte. The inventory
 * window writes only the rows the user changed, so an edit of either row is kept; the user is
 * told at start which codes these are.
 */
final class CatalogDuplicates {
    static final String TITLE = "アイテムカタログ";

    private CatalogDuplicates() {
    }

    /** "0xCODE: tab name, tab name" for each code shown by more than one row. */
    static List<String> find(ItemManager catalogs) {
        Map<Integer, List<String>> rows = new LinkedHashMap<Integer, List<String>>();
        for (int t = 0; t < ItemManager.TAB_CATALOGS.length; t++) {
            Items items = catalogs.getItems(ItemManager.TAB_CATALOGS[t]);
            int[] codes = items.getItemNums();
            String[] names = items.getItemNames();
            // The first row of a table is never written, as the inventory window shows it.
            for (int r = 1; r < codes.length; r++) {
                List<String> l = rows.get(codes[r]);
                if (l == null) {
                    rows.put(codes[r], l = new ArrayList<String>());
                }
                l.add(ItemManager.TAB_TITLES[t] + " " + names[r]);
            }
        }
        List<String> found = new ArrayList<String>();
        for (Map.Entry<Integer, List<String>> e : rows.entrySet()) {
            if (e.getValue().size() > 1) {
                found.add("0x" + Integer.toHexString(e.getKey()) + ": "
                        + String.join(", ", e.getValue()));
            }
        }
        return found;
    }

    static void warnIfAny(ItemManager catalogs) {
        List<String> found = find(catalogs);
        if (found.isEmpty()) {
            return;
        }
        System.err.println("アイテムカタログに同じコードが複数あります: " + found);
        JOptionPane.showMessageDialog(null, "アイテムカタログに同じコードが複数あります。"
                + "これらの行は同じ個数を共有します:\n  " + String.join("\n  ", found),
                TITLE, JOptionPane.WARNING_MESSAGE);
    }
}
