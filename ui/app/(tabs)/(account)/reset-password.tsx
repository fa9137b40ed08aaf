import { StackPlaceholder } from "@/screens/Placeholder";

export default function ResetPasswordScreen() {
  return <StackPlaceholder titleKey="resetPassword.title" testID="screen-reset-password" />;
}
