package velkor;

import velkor.kaizou.Items;

/** The nine item catalogs of this game and their lookups. (Skeleton.) */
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
    public static final int[] t = {BODY, ARM_L, ARM_R, LEG_L, LEG_R, GRIP_L, GRIP_R,
            SHOULDER_L, SHOULDER_R, COM, BACK_PACK, ITEM};

    Velkor main;

    public ItemManager(Velkor main) {
        this.main = main;
    }

    /** Re-reads every catalog entry's count and sold flag from the current save area. */
    public void setKosu() { throw new UnsupportedOperationException(); }
    public String getItemName(int shu, int data) { throw new UnsupportedOperationException(); }
    public int getItemNum(int shu, String name) { throw new UnsupportedOperationException(); }
    /** The catalog of index 0..8 (8: right arms); never null (a failed catalog is empty). */
    public Items getItems(int shu) { return new Items(); }
}
