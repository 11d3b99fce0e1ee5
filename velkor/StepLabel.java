package velkor;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import velkor.save.SaveFields;
import velkor.save.SaveLayout;

/**
 * The name of an edit in the Edit menu: the label of the field it changes as the window shows
 * it ("Money", "Fight (Aster)", "Color (Falcon)"), "所持品" for the inventory, the first label
 * and "ほか" for several fields.
 */
final class StepLabel {
    static final String INVENTORY = "所持品";
    static final String MORE = " ほか";

    private StepLabel() {
    }

    /** The name of the change from {@code before} to {@code after} (images of the window's area). */
    static String of(Velkor main, int[] before, int[] after) {
        Map<String, Object> a = fields(main, before);
        Map<String, Object> b = fields(main, after);
        Set<String> names = new LinkedHashSet<String>(a.keySet());
        names.addAll(b.keySet());
        List<String> changed = new ArrayList<String>();
        boolean onlyInventory = true;
        for (String n : names) {
            if (!Objects.equals(a.get(n), b.get(n))) {
                changed.add(n);
                onlyInventory &= n.startsWith("inventory.");
            }
        }
        if (changed.isEmpty()) {
            return "";
        }
        if (onlyInventory) {
            return INVENTORY;
        }
        String first = label(main, changed.get(0));
        return changed.size() == 1 ? first : first + MORE;
    }

    private static Map<String, Object> fields(Velkor main, int[] image) {
        VKCalculate c = new VKCalculate();
        c.data = image;
        c.setRelative(true);
        c.setSa(main.c.getSa());
        if (!c.reaches(c.getSa()) || !c.holdsSave()) {
            return Collections.emptyMap();
        }
        return new SaveFields(c, main.itemManager).values();
    }

    /** A field name of {@link SaveFields} as the window labels it. */
    static String label(Velkor main, String name) {
        switch (name) {
            case "time":
                return SaveLayout.BASIC_LABELS[0];
            case "money":
                return SaveLayout.BASIC_LABELS[1];
            case "mission":
                return SaveLayout.BASIC_LABELS[2];
            case "location":
                return SaveLayout.BASIC_LABELS[3];
            default:
                break;
        }
        if (name.startsWith("inventory.")) {
            return INVENTORY;
        }
        String[] p = name.split("\\.");
        if (p.length != 3 || !(p[0].equals("pilot") || p[0].equals("machine"))) {
            return name;
        }
        int index = Integer.parseInt(p[1]);
        String who = p[0].equals("pilot") ? main.pilotList.getCharacterNameAt(index)
                : main.machineList.dlm.get(index);
        String what = p[2].startsWith("skill") ? "Skill " + p[2].substring(5)
                : Character.toUpperCase(p[2].charAt(0)) + p[2].substring(1);
        return what + " (" + who + ")";
    }
}
