import { StackPlaceholder } from "@/screens/Placeholder";

export default function ChangePasswordScreen() {
  return <StackPlaceholder titleKey="changePassword.title" testID="screen-change-password" />;
}
