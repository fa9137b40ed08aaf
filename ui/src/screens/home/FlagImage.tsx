import { useState } from "react";
import { Image, StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import { shellSettings } from "@/config/AppSettings";
import { useTheme } from "@/theme/ThemeProvider";

/** The flag service's 40-pixel-wide image of a country; "UK" is filed as "gb". */
export function flagImageUrl(base: string, countryCode: string): string {
  const code = countryCode.toLowerCase();
  return `${base}/w40/${code === "uk" ? "gb" : code}.png`;
}

/**
 * A country's flag, 20 x 15. The code stands in the same box until the image has
 * loaded, and stays when it cannot load (the page loads images over https only).
 */
export function FlagImage({ countryCode }: { countryCode: string }) {
  const { colors } = useTheme();
  const [failed, setFailed] = useState(false);
  const base = shellSettings().flagImageUrl;
  return (
    <View
      style={[styles.flag, { backgroundColor: colors.overlayLight, borderColor: colors.border }]}
    >
      <ThemedText size="F9" color="textTertiary" fontFamily="semiBold">
        {countryCode.toUpperCase()}
      </ThemedText>
      {base && !failed ? (
        <Image
          source={{ uri: flagImageUrl(base, countryCode) }}
          resizeMode="cover"
          style={StyleSheet.absoluteFill}
          onError={() => setFailed(true)}
        />
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  flag: {
    width: 20,
    height: 15,
    borderRadius: 2,
    borderWidth: StyleSheet.hairlineWidth,
    overflow: "hidden",
    alignItems: "center",
    justifyContent: "center",
  },
});
