package velkor;

import java.util.Arrays;

/** One step of the undo history: the image indices an edit changed, with their values before and after. */
final class UndoStep {
    private final int[] at;
    private final int[] before;
    private final int[] after;

    private UndoStep(int[] at, int[] before, int[] after) {
        this.at = at;
        this.before = before;
        this.after = after;
    }

    /** The step from one image to another of the same length; null when nothing changed. */
    static UndoStep between(int[] from, int[] to) {
        int[] at = new int[from.length];
        int n = 0;
        for (int i = 0; i < from.length; i++) {
            if (from[i] != to[i]) {
                at[n++] = i;
            }
        }
        if (n == 0) {
            return null;
        }
        at = Arrays.copyOf(at, n);
        int[] before = new int[n];
        int[] after = new int[n];
        for (int k = 0; k < n; k++) {
            before[k] = from[at[k]];
            after[k] = to[at[k]];
        }
        return new UndoStep(at, before, after);
    }

    /** A copy of the image with the values before the step in place. */
    int[] undoneOn(int[] image) {
        return put(image, before);
    }

    /** A copy of the image with the values after the step in place. */
    int[] redoneOn(int[] image) {
        return put(image, after);
    }

    private int[] put(int[] image, int[] values) {
        int[] out = image.clone();
        for (int k = 0; k < at.length; k++) {
            out[at[k]] = values[k];
        }
        return out;
    }
}
