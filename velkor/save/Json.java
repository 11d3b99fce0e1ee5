package velkor.save;

import java.util.Map;

/** A small JSON writer for the save tool's output: strings, numbers, booleans and objects. */
public final class Json {
    private Json() {
    }

    /** A value as JSON: a number or boolean as it is, anything else as a string. */
    static String value(Object v) {
        if (v instanceof Number || v instanceof Boolean) {
            return String.valueOf(v);
        }
        return quote(String.valueOf(v));
    }

    /** A JSON string literal; control characters, quotes and backslashes are escaped. */
    static String quote(String s) {
        StringBuilder b = new StringBuilder(s.length() + 2).append('"');
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            switch (c) {
                case '"': b.append("\\\""); break;
                case '\\': b.append("\\\\"); break;
                case '\n': b.append("\\n"); break;
                case '\r': b.append("\\r"); break;
                case '\t': b.append("\\t"); break;
                default:
                    if (c < 0x20 || c == 0x2028 || c == 0x2029) {
                        b.append(String.format("\\u%04x", (int) c));
                    } else {
                        b.append(c);
                    }
            }
        }
        return b.append('"').toString();
    }

    /** An object of one member per line, in the map's order. */
    static String object(Map<String, Object> members) {
        StringBuilder b = new StringBuilder("{");
        String sep = "\n";
        for (Map.Entry<String, Object> e : members.entrySet()) {
            b.append(sep).append("  ").append(quote(e.getKey())).append(": ")
                    .append(value(e.getValue()));
            sep = ",\n";
        }
        return b.append(members.isEmpty() ? "}" : "\n}").toString();
    }
}
