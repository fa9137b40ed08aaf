import { useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useCallback, useState } from "react";
import { Animated, Pressable, StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { FitText } from "@/components/FitText";
import { LockIcon } from "@/components/LockIcon";
import { openUrl } from "@/components/openUrl";
import { SubmitButton } from "@/components/SubmitButton";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { AppSettings } from "@/config/AppSettings";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import * as Haptics from "@/tabs/haptics";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

const FIRST_DELAY_MS = 500;
const BOUNCE: [number, number][] = [
  [1.05, 150],
  [0.95, 150],
  [1.02, 100],
  [1, 100],
];

/** Shown when the free usage is used up: buy premium on the website, or sign in. */
export const FreeUsageExceededScreen = observer(function FreeUsageExceededScreen() {
  const { user } = useRootStore();
  const { t } = useI18n();
  const { colors } = useTheme();
  const router = useRouter();
  const [run, setRun] = useState(0);
  const [scale] = useState(() => new Animated.Value(1));

  const bounce = useCallback(() => {
    Haptics.heavy();
    Animated.sequence(
      BOUNCE.map(([toValue, duration]) =>
        Animated.timing(scale, { toValue, duration, useNativeDriver: false }),
      ),
    ).start();
  }, [scale]);

  const replay = () => {
    Haptics.heavy();
    setRun((n) => n + 1);
  };

  return (
    <>
      <Header back={false} logo />
      <Content testID="screen-locked" style={styles.page}>
        <Pressable accessibilityRole="button" onPress={replay} testID="locked-padlock">
          <LockIcon
            key={run}
            size={120}
            color={colors.primary}
            delay={run === 0 ? FIRST_DELAY_MS : 0}
            onComplete={bounce}
          />
        </Pressable>
        <View style={styles.texts}>
          <FitText fontFamily="bold" size="F24" style={styles.centred}>
            {t("freeUsageExceeded.title")}
          </FitText>
          <FitText color="textSecondary" style={styles.centred}>
            {t("freeUsageExceeded.description")}
          </FitText>
        </View>
        <Animated.View style={[styles.buttons, { transform: [{ scale }] }]}>
          <SubmitButton
            testID="locked-purchase"
            label={t("freeUsageExceeded.purchaseButton")}
            onPress={() => void openUrl(`${AppSettings.websiteUrl}/products`)}
          />
        </Animated.View>
        {user.isLoggedIn ? null : (
          <ThemedButton
            variant="secondary"
            style={styles.buttons}
            testID="locked-login"
            onPress={() => router.push("/(locked)/login")}
          >
            <ThemedText fontFamily="medium">{t("freeUsageExceeded.loginButton")}</ThemedText>
          </ThemedButton>
        )}
      </Content>
    </>
  );
});

const styles = StyleSheet.create({
  page: { alignItems: "center", justifyContent: "center", gap: Spacing.X12 },
  texts: { alignSelf: "stretch", gap: Spacing.X4 },
  buttons: { alignSelf: "stretch" },
  centred: { textAlign: "center" },
});
