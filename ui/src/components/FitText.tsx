import { useState } from "react";
import { StyleSheet, View } from "react-native";

import { fontSize } from "@/theme/scales";

import { ThemedText, type ThemedTextProps } from "./ThemedText";

// Wide enough that no line the screens show wraps while it is measured.
const MEASURE_WIDTH = 4000;

/** One line of text whose size shrinks until it fits the width it is given. */
export function FitText({ size = "F14", style, children, ...rest }: ThemedTextProps) {
  const [width, setWidth] = useState(0);
  const [natural, setNatural] = useState(0);
  const base = fontSize[size];
  const fitted = width > 0 && natural > width ? (base * width) / natural : base;
  return (
    <View style={styles.box} onLayout={(e) => setWidth(e.nativeEvent.layout.width)}>
      <ThemedText size={size} numberOfLines={1} style={[style, { fontSize: fitted }]} {...rest}>
        {children}
      </ThemedText>
      <View style={styles.measure} pointerEvents="none" aria-hidden>
        <ThemedText
          size={size}
          numberOfLines={1}
          style={[style, styles.natural]}
          onLayout={(e) => setNatural(e.nativeEvent.layout.width)}
          {...rest}
          testID={undefined}
        >
          {children}
        </ThemedText>
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  box: { alignSelf: "stretch", overflow: "hidden" },
  measure: { position: "absolute", left: 0, top: 0, width: MEASURE_WIDTH, opacity: 0 },
  natural: { alignSelf: "flex-start" },
});
