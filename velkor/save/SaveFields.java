package velkor.save;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import velkor.ItemManager;
import velkor.kaizou.Items;

/**
 * Every field the editor shows for one save area, by a stable name, in the order of the
 * screens: the basic information, the pilots the list lets the user select, the machines
 * likewise, then one count and one sold flag per inventory row. Values are read and written
 * through the same rules as the panels, so a text is accepted or refused exactly as there.
 *
 * <p>Names: {@code time}, {@code money}, {@code mission}, {@code location};
 * {@code pilot.N.name} (N = 0 only), {@code pilot.N.status}, {@code pilot.N.fight|short|long|
 * agility}, {@code pilot.N.skill1..5}; {@code machine.N.name}, {@code machine.N.color},
 * {@code machine.N.body|armL|...|backPack}, {@code machine.N.item1..8};
 * {@code inventory.TAB.0xCODE} and {@code inventory.TAB.0xCODE.sold}. N counts from 0.
 */
public final class SaveFields {
    static final String[] EXPERIENCE = {"fight", "short", "long", "agility"};
    static final String[] SLOTS = {"body", "armL", "armR", "legs", "legs2", "gripL", "gripR",
        "shoulderL", "shoulderR", "computer", "backPack"};

    private final SaveArea area;
    private final ItemManager items;
    private final Map<String, SaveField> fields = new LinkedHashMap<String, SaveField>();

    /** The fields of the area as it is now (which pilots and machines are listed). */
    public SaveFields(SaveArea area, ItemManager items) {
        this.area = area;
        this.items = items;
        addBasic();
        addPilots();
        addMachines();
        addInventory();
    }

    /** The fields in order. */
    public List<SaveField> all() {
        return Collections.unmodifiableList(new ArrayList<SaveField>(fields.values()));
    }

    /** The field of a name, or null when this area has none of that name. */
    public SaveField get(String name) {
        return fields.get(name);
    }

    /** Name to value, in order. */
    public Map<String, Object> values() {
        Map<String, Object> m = new LinkedHashMap<String, Object>();
        for (SaveField f : fields.values()) {
            m.put(f.name, f.value());
        }
        return m;
    }

    private void add(SaveField f) {
        if (!fields.containsKey(f.name)) {
            fields.put(f.name, f);
        }
    }

    // ---- basic information ----

    private void addBasic() {
        add(new SaveField("time") {
            Object value() {
                return FieldRules.timeText((int) area.readData4(SaveLayout.TIME));
            }

            void set(String text) throws Refusal {
                area.writeData4(SaveLayout.TIME, FieldRules.parseTime(text));
            }
        });
        add(new SaveField("money") {
            Object value() {
                return Integer.valueOf((int) area.readData4(SaveLayout.MONEY));
            }

            void set(String text) throws Refusal {
                area.writeData4(SaveLayout.MONEY, FieldRules.parseMoney(text));
            }
        });
        add(new SaveField("mission") {
            Object value() {
                return Integer.valueOf(area.readData1(SaveLayout.MISSION) + 1);
            }
        });
        add(new SaveField("location") {
            Object value() {
                return Integer.valueOf(area.readData1(SaveLayout.LOCATION));
            }

            void set(String text) throws Refusal {
                area.writeData1(SaveLayout.LOCATION, FieldRules.parseLocation(text));
            }
        });
    }

    // ---- pilots ----

    private void addPilots() {
        for (int i = 0; i < SaveLayout.PILOTS; i++) {
            if (Rosters.pilotStatus(area, i) == Rosters.EMPTY) {
                continue; // listed as "なし": the list cannot select it
            }
            final int index = i;
            String p = "pilot." + i + ".";
            final int start = SaveLayout.pilotRecord(i);
            if (i == 0) {
                add(new SaveField(p + "name") {
                    Object value() {
                        return Rosters.mainCharacterName(area);
                    }

                    void set(String text) throws Refusal {
                        SaveNames.write(area, SaveLayout.MAIN_NAME, text, SaveLayout.MAIN_NAME_WRITE_MAX);
                    }
                });
            }
            add(new SaveField(p + "status") {
                Object value() {
                    return Rosters.pilotStatus(area, index) == Rosters.AWAY ? "away" : "present";
                }
            });
            for (int k = 0; k < 4; k++) {
                final int at = start + SaveLayout.EXPERIENCE + 2 * k;
                final String label = SaveLayout.EXPERIENCE_LABELS[k];
                add(new SaveField(p + EXPERIENCE[k]) {
                    Object value() {
                        return Integer.valueOf(area.readData2(at));
                    }

                    void set(String text) throws Refusal {
                        area.writeData2(at, FieldRules.parseExperience(label, text));
                    }
                });
            }
            for (int k = 0; k < SaveLayout.SKILL_SLOTS; k++) {
                add(codeField(p + "skill" + (k + 1), start + SaveLayout.SKILL + k, SaveLayout.SKILLS,
                        "skill"));
            }
        }
    }

    // ---- machines ----

    private void addMachines() {
        int n = Rosters.machineCount(area);
        for (int i = 0; i < n; i++) {
            if (Rosters.NONE.equals(Rosters.machineName(area, i))) {
                continue; // the list cannot select it, so the panel never shows it
            }
            final int index = i;
            String p = "machine." + i + ".";
            final int start = SaveLayout.machineRecord(i);
            add(new SaveField(p + "name") {
                Object value() {
                    return Rosters.machineName(area, index);
                }

                void set(String text) throws Refusal {
                    SaveNames.write(area, SaveLayout.machineName(index), text, SaveLayout.MACHINE_NAME_WRITE_MAX);
                }
            });
            add(codeField(p + "color", start + SaveLayout.COLOR, SaveLayout.COLORS, "colour"));
            for (int s = 0; s < SaveLayout.EQUIPMENT_SLOTS; s++) {
                final int at = start + SaveLayout.EQUIPMENT + 2 * s;
                final int kind = ItemManager.t[s];
                final int adjust = SaveLayout.SLOT_ADJUST[s];
                add(new SaveField(p + SLOTS[s]) {
                    Object value() {
                        return items.getItemName(kind, area.readData2(at) + adjust);
                    }
                });
            }
            for (int k = 0; k < SaveLayout.ITEM_SLOTS; k++) {
                final int at = start + SaveLayout.ITEMS + 2 * k;
                add(new SaveField(p + "item" + (k + 1)) {
                    Object value() {
                        return items.getItemName(ItemManager.ITEM, area.readData2(at));
                    }
                });
            }
        }
    }

    /**
     * A byte holding an index into a table of labels (skills, colours), shown by its label where
     * the label names that code alone, else by the code. A text is a code within the table, a
     * label that names one code, or the code already stored.
     */
    private SaveField codeField(String name, final int at, final String[] labels, final String what) {
        return new SaveField(name) {
            Object value() {
                int code = area.readData1(at);
                if (code < labels.length && uniqueLabel(labels, code)) {
                    return labels[code];
                }
                return Integer.valueOf(code);
            }

            void set(String text) throws Refusal {
                Integer code = FieldRules.parseInt(text);
                if (code == null) {
                    for (int c = 0; c < labels.length; c++) {
                        if (labels[c].equals(text) && uniqueLabel(labels, c)) {
                            code = Integer.valueOf(c);
                        }
                    }
                }
                // A code without a label is kept as it is, as the panels keep it, but not chosen.
                boolean kept = code != null && code.intValue() == area.readData1(at);
                if (!kept && (code == null || code.intValue() < 0 || code.intValue() >= labels.length)) {
                    throw new Refusal(this.name, "not a " + what + " code 0-"
                            + (labels.length - 1) + " nor a " + what + " that one code names ("
                            + text + ")");
                }
                area.writeData1(at, code.intValue());
            }
        };
    }

    private static boolean uniqueLabel(String[] labels, int code) {
        for (int c = 0; c < labels.length; c++) {
            if (c != code && labels[c].equals(labels[code])) {
                return false;
            }
        }
        return true;
    }

    // ---- inventory ----

    /**
     * One count and one sold flag per row of each inventory tab, by the tab's title without
     * blanks and dots and the item code. The inventory window never writes a table's first
     * row (only "clean" clears it), so a code listed only there is shown and not changed.
     */
    private void addInventory() {
        for (int t = 0; t < ItemManager.TAB_TITLES.length; t++) {
            String tab = ItemManager.TAB_TITLES[t].replaceAll("[^A-Za-z0-9]", "");
            Items catalog = items.getItems(ItemManager.TAB_CATALOGS[t]);
            int[] codes = catalog.getItemNums();
            for (int r = 0; r < codes.length; r++) {
                final int code = codes[r];
                if (code < 0 || code > SaveLayout.LAST_CODE) {
                    continue; // no count byte: the window writes nothing for it either
                }
                String key = "inventory." + tab + "." + String.format("0x%03X", code);
                if (fields.containsKey(key)) {
                    continue;
                }
                final boolean written = writtenByWindow(catalog, code);
                final int at = SaveLayout.COUNTS + code;
                add(new SaveField(key) {
                    Object value() {
                        return Integer.valueOf(ItemManager.countOf(area.readData1(at)));
                    }

                    void set(String text) throws Refusal {
                        check(this.name, written);
                        int now = area.readData1(at);
                        // A count as stored (a sold row may read -28 to -1) may be given back.
                        Integer same = FieldRules.parseInt(text);
                        int count = same != null && same.intValue() == ItemManager.countOf(now)
                                ? same.intValue() : FieldRules.parseCount(text);
                        area.writeData1(at, ItemManager.countByte(count, ItemManager.isSold(now)));
                    }
                });
                add(new SaveField(key + ".sold") {
                    Object value() {
                        return Boolean.valueOf(ItemManager.isSold(area.readData1(at)));
                    }

                    void set(String text) throws Refusal {
                        check(this.name, written);
                        boolean sold;
                        if ("true".equals(text)) {
                            sold = true;
                        } else if ("false".equals(text)) {
                            sold = false;
                        } else {
                            throw new Refusal(this.name, "true or false (" + text + ")");
                        }
                        int count = ItemManager.countOf(area.readData1(at));
                        if (!FieldRules.countStorable(count, sold)) {
                            throw new Refusal(this.name, "the count " + count
                                    + " cannot be stored with the sold flag " + sold);
                        }
                        area.writeData1(at, ItemManager.countByte(count, sold));
                    }
                });
            }
        }
        addUncatalogued();
    }

    /**
     * Without any catalog, the count byte of every code, as {@code inventory.0xCODE} and
     * {@code inventory.0xCODE.sold}: shown, so a script still sees the inventory, and not
     * written, as the window has no row for them.
     */
    private void addUncatalogued() {
        if (items.hasAnyCatalog()) {
            return;
        }
        for (int code = 0; code <= SaveLayout.LAST_CODE; code++) {
            final int at = SaveLayout.COUNTS + code;
            String key = "inventory." + String.format("0x%03X", code);
            add(new SaveField(key) {
                Object value() {
                    return Integer.valueOf(ItemManager.countOf(area.readData1(at)));
                }
            });
            add(new SaveField(key + ".sold") {
                Object value() {
                    return Boolean.valueOf(ItemManager.isSold(area.readData1(at)));
                }
            });
        }
    }

    /** Whether some row after the first of this table lists the code. */
    private static boolean writtenByWindow(Items catalog, int code) {
        int[] codes = catalog.getItemNums();
        for (int r = 1; r < codes.length; r++) {
            if (codes[r] == code) {
                return true;
            }
        }
        return false;
    }

    private static void check(String name, boolean written) throws Refusal {
        if (!written) {
            throw new Refusal(name, "the first row of an inventory table is shown but never"
                    + " written by the inventory window");
        }
    }
}
