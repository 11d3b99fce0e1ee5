package velkor;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.function.Function;
import java.util.function.IntUnaryOperator;
import velkor.kaizou.Items;
import velkor.save.IoReason;
import velkor.save.SaveLayout;

/**
 * The nine item catalogs of this game and their lookups. The catalog files list each arm, leg,
 * grip and shoulder part under its left-hand code; the right-hand part has that code plus 1.
 * A catalog whose file is missing or unreadable is reported on standard error and acts as an
 * empty catalog, so lookups and the inventory always have a catalog to work with.
 */
public class ItemManager {
    public static final int BODY = 0;
    public static final int ARM_L = 1;
    public static final int LEG_L = 2;
    public static final int GRIP_L = 3;
    public static final int SHOULDER_L = 4;
    public static final int COM = 5;
    public static final int BACK_PACK = 6;
    public static final int ITEM = 7;
    public static final int ARM_R = 8;
    public static final int LEG_R = 9;
    public static final int GRIP_R = 10;
    public static final int SHOULDER_R = 11;
    /** Catalog kinds of a machine's eleven equipment slots in stored order, then ITEM. */
    public static final int[] t = {BODY, ARM_L, ARM_R, LEG_L, LEG_R, GRIP_L, GRIP_R,
            SHOULDER_L, SHOULDER_R, COM, BACK_PACK, ITEM};

    /** The inventory window's tabs, in order, and the catalog index each one shows. */
    public static final String[] TAB_TITLES = {
        "Body", "Arm L", "Arm R", "Legs", "Grip", "Shoulder", "Computer", "B.Pack", "Item"};
    public static final int[] TAB_CATALOGS = {BODY, ARM_L, 8, LEG_L, GRIP_L, SHOULDER_L, COM, BACK_PACK,
        ITEM};
    /** File names by catalog index; index 8 (right arms) reads the Arm file again, codes + 1. */
    static final String[] NAMES = {"Body", "Arm", "Leg", "Grip", "Shoulder", "Computer",
            "BackPack", "item", "Arm"};
    static final int RIGHT_ARM = 8;

    String[] file = new String[NAMES.length];
    Items[] items = new Items[NAMES.length];
    Velkor main;
    /** Reads one byte of the current save area by area offset. */
    private final IntUnaryOperator readByte;

    /** Every folder the catalogs were looked for in, in search order. */
    private final List<String> searched;
    /** Per catalog index: the file was read (it may still have no entries). */
    private final boolean[] loaded = new boolean[NAMES.length];
    /** Each catalog file that could not be read, once, with the reason. */
    private final List<String> failures = new ArrayList<String>();

    /**
     * Loads each catalog from "itemData/" under the working directory or, when that lacks it,
     * from the folders beside the program (see {@link CatalogFolders}).
     */
    public ItemManager(Velkor main) {
        this(address -> main.readData1(address));
        this.main = main;
    }

    /** Loads the catalogs as the window does; counts are read through {@code readByte}. */
    public ItemManager(IntUnaryOperator readByte) {
        this(CatalogFolders.find(NAMES), readByte);
    }

    /** Loads each catalog from the first folder searched that holds it; counts via readByte. */
    ItemManager(CatalogFolders folders, IntUnaryOperator readByte) {
        this(folders::folderFor, folders.searched(), readByte);
    }

    /** Loads the catalogs from {@code folder}; counts are read through {@code readByte}. */
    ItemManager(String folder, IntUnaryOperator readByte) {
        this(name -> folder, Collections.singletonList(folder), readByte);
    }

    /** Loads each catalog from the folder {@code folderOf} gives for its name. */
    private ItemManager(Function<String, String> folderOf, List<String> searched,
            IntUnaryOperator readByte) {
        this.readByte = readByte;
        this.searched = searched;
        Set<String> reported = new HashSet<String>();
        for (int i = 0; i < NAMES.length; i++) {
            file[i] = folderOf.apply(NAMES[i]) + "/" + NAMES[i] + ".txt";
            try {
                items[i] = new Items(file[i]);
                if (i == RIGHT_ARM) {
                    items[i].setNumsSa(1);
                }
                loaded[i] = true;
                if (items[i].size() == 0 && reported.add(file[i])) {
                    report(i, "有効な行がありません"); // empty, or nothing in it is a catalog line
                }
            } catch (IOException | RuntimeException e) {
                items[i] = new Items();
                if (reported.add(file[i])) {
                    report(i, e instanceof FileNotFoundException && e.getMessage() == null
                            ? "ファイルがありません" : IoReason.of(e));
                }
            }
        }
    }

    private void report(int index, String why) {
        System.err.println("カタログを読み込めません: " + file[index] + " (" + why + ")");
        failures.add(NAMES[index] + ".txt (" + why + ")");
    }

    /** The count byte of a count and sold flag: the count, plus 128 when the flag is set. */
    public static int countByte(int count, boolean sold) {
        return sold ? count + 128 : count;
    }

    /** Whether a count byte carries the sold flag: any value above 99. */
    public static boolean isSold(int countByte) {
        return countByte > 99;
    }

    /** The count a count byte holds: the byte less 128 when the sold flag is set. */
    public static int countOf(int countByte) {
        return isSold(countByte) ? countByte - 128 : countByte;
    }

    /** Every folder searched for the catalogs, in search order; the one read is among them. */
    public List<String> getSearchedFolders() {
        return searched;
    }

    /**
     * The catalog files that could not be read or list no entry, each with the reason; empty
     * when every one was read and lists entries.
     */
    public List<String> getFailures() {
        return Collections.unmodifiableList(failures);
    }

    /** The file name of catalog index 0..8. */
    public String getFileName(int index) {
        return NAMES[index] + ".txt";
    }

    /** Whether any catalog was read and lists at least one entry. */
    public boolean hasAnyCatalog() {
        for (int i = 0; i < items.length; i++) {
            if (isUsable(i)) {
                return true;
            }
        }
        return false;
    }

    /** Whether catalog index 0..8 was read and lists at least one entry. */
    public boolean isUsable(int index) {
        return loaded[index] && items[index].size() > 0;
    }

    /** Re-reads every catalog entry's count and sold flag from the current save area. */
    public void setKosu() {
        for (Items catalog : items) {
            int[] codes = catalog.getItemNums();
            for (int j = 0; j < codes.length; j++) {
                int k;
                try {
                    k = readByte.applyAsInt(SaveLayout.COUNTS + codes[j]);
                } catch (IndexOutOfBoundsException outsideImage) {
                    // A catalog code far outside the inventory has no byte in the image.
                    k = 0;
                }
                catalog.setKosu(j, k);
            }
        }
    }

    /** The name of code {@code data}; a right-hand kind looks in its left-hand catalog. */
    public String getItemName(int shu, int data) {
        return catalogOf(shu).getItemName(data);
    }

    /** The code of {@code name}; a right-hand kind gives the left-hand code plus 1; -1 if none. */
    public int getItemNum(int shu, String name) {
        Items catalog = catalogOf(shu);
        if (shu >= ARM_R) {
            int i = catalog.lastIndexOf(name);
            return i < 0 ? -1 : catalog.getItemNums()[i] + 1;
        }
        return catalog.getItemNum(name);
    }

    /** The catalog of index 0..8 (8: right arms); never null (a failed catalog is empty). */
    public Items getItems(int shu) {
        return items[shu];
    }

    private Items catalogOf(int shu) {
        return items[shu >= ARM_R ? shu - ITEM : shu];
    }
}
