package velkor.save;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import velkor.ItemManager;
import velkor.VKCalculate;

/**
 * A save file read for the save tool, with one save area current as the editor would show it:
 * only a regular file of a save's size whose area lies inside the file and holds a save.
 */
final class OpenSave {
    final String path;
    final VKCalculate c;
    final ItemManager items;

    private OpenSave(String path, int base) {
        this.path = path;
        c = new VKCalculate();
        c.setRelative(true);
        c.setSa(base);
        items = new ItemManager(c::readData);
    }

    /** The file with save area n (1 to 4) current, or null after a line on err. */
    static OpenSave read(String path, int n, PrintStream err) {
        int base = VKCalculate.BASES[n - 1];
        OpenSave s = new OpenSave(path, base);
        try {
            // The editor's own reading: only a regular file no larger than a save can be.
            s.c.setImage(s.c.readFile(path));
        } catch (IOException | RuntimeException e) {
            err.println(path + ": cannot be read (" + IoReason.of(e) + ")");
            return null;
        }
        if (!s.c.reaches(base)) {
            err.println(path + ": too short (" + s.c.data.length + " bytes) for save area " + n);
            return null;
        }
        if (!s.items.hasAnyCatalog()) {
            err.println("no item catalogs (searched " + String.join(", ", s.items.getSearchedFolders())
                    + "): items have no names, inventory counts are given by code as inventory.0xCODE");
        }
        if (!s.c.holdsSave()) {
            err.println(path + ": save area " + n + " holds no save");
            return null;
        }
        return s;
    }

    /** The fields of the current area as it is now. */
    SaveFields fields() {
        return new SaveFields(c, items);
    }

    /**
     * Renews the current area's checksum and writes the image as the editor saves. A file
     * marked read-only is not written: a script cannot be asked.
     */
    boolean save() {
        if (ReadOnlyMark.isSet(new File(path))) {
            c.lastWriteFailure = new IOException("read-only file; not overwritten without asking");
            return false;
        }
        c.writeCheckSum();
        return c.writeSaveData(path);
    }
}
