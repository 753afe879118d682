#pragma once

// One logging category per component, named "com.halvern.app.<Component>". Info marks
// milestones and the outcome of each file, warnings and criticals mark failures, debug
// marks skipped items. Credentials never go into a message.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)                   // "HalvernCore": the engine
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)               // "HalvernDatabase"
Q_DECLARE_LOGGING_CATEGORY(lcFileWatcher)            // "FileWatcher"
Q_DECLARE_LOGGING_CATEGORY(lcCaptureService)         // "CaptureService"
Q_DECLARE_LOGGING_CATEGORY(lcProcessingPipeline)     // "ProcessingPipeline"
Q_DECLARE_LOGGING_CATEGORY(lcOCRService)             // "OCRService"
Q_DECLARE_LOGGING_CATEGORY(lcEmbeddingService)       // "EmbeddingService"
Q_DECLARE_LOGGING_CATEGORY(lcClassificationService)  // "ClassificationService"
Q_DECLARE_LOGGING_CATEGORY(lcOrganizationService)    // "OrganizationService"
Q_DECLARE_LOGGING_CATEGORY(lcIntegrationService)     // "IntegrationService"
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)              // "Documents": the document pipeline
Q_DECLARE_LOGGING_CATEGORY(lcModel)                  // "Model": reading with the language model
Q_DECLARE_LOGGING_CATEGORY(lcLifeAdmin)              // "LifeAdmin"
Q_DECLARE_LOGGING_CATEGORY(lcSystemLearner)          // "SystemLearner"
Q_DECLARE_LOGGING_CATEGORY(lcRelabel)                // "Relabel"
Q_DECLARE_LOGGING_CATEGORY(lcMenuBarManager)         // "MenuBarManager"
Q_DECLARE_LOGGING_CATEGORY(lcSettings)               // "Settings": storage of the settings record
