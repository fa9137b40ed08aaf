import type { ReactNode } from "react";
import { StyleSheet, View } from "react-native";

import type { ColorRole } from "@/theme/colors";
import { Spacing } from "@/theme/scales";

import { ThemedText } from "./ThemedText";

export interface FormFieldProps {
  label: string;
  /** A line under the field, such as a rule the input does not meet yet. */
  hint?: string | null;
  hintColor?: ColorRole;
  children: ReactNode;
}

/** A labelled input with an optional hint below it. */
export function FormField({ label, hint, hintColor = "textTertiary", children }: FormFieldProps) {
  return (
    <View style={styles.field}>
      <ThemedText fontFamily="medium" size="F12" color="textSecondary">
        {label}
      </ThemedText>
      {children}
      {hint ? (
        <ThemedText size="F12" color={hintColor}>
          {hint}
        </ThemedText>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  field: { gap: Spacing.X3 },
});
